#pragma once

#include <chrono>
#include <curl/curl.h>

namespace padwright::online {

// The limit on silence of a transfer: it ends when neither a byte arrives nor one leaves for that
// long. Given to libcurl as CURLOPT_XFERINFODATA with CheckSilence as CURLOPT_XFERINFOFUNCTION.
struct Silence {
    std::chrono::milliseconds limit;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    curl_off_t received = 0;
    curl_off_t sent = 0;
    bool fell = false; // the transfer was ended for its silence
};

inline int CheckSilence(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* silence = static_cast<Silence*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (received != silence->received || sent != silence->sent) {
        silence->received = received;
        silence->sent = sent;
        silence->last = now;
        return 0;
    }
    silence->fell = now - silence->last >= silence->limit;
    return silence->fell ? 1 : 0; // 1 ends the transfer
}

} // namespace padwright::online
