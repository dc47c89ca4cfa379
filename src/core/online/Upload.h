#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace padwright::online {

// Where and how the files of a run are uploaded.
struct UploadSettings {
    std::string url;                  // http:// or https:// only; empty: no upload
    std::string field;                // empty: PUT to url + name; else a multipart/form-data POST of this field
    std::vector<std::string> headers; // "Name: value", sent with every request and never shown
    bool followRedirects = false;
    bool insecure = false; // https without verifying the peer
    int timeoutMs = 10000; // for the connection, and for silence while the body goes or the answer comes
};

// True for an address that UploadFile takes: one that starts with http:// or https://.
bool IsUploadAddress(const std::string& url);

// The name percent-encoded as a URL path: each part between "/" from its UTF-8 bytes, the "/" kept.
std::string PercentEncodedPath(const std::string& name);

// Sends the file (size bytes, read as it goes) as name: with PUT to settings.url + the encoded name,
// or as the field of a form POST to settings.url, its file name name and its type mimeType. An answer
// other than 2xx fails with an Error naming the file, the status and the answer's first line; so does
// a request that fails or falls silent. Redirects are not followed unless asked for.
void UploadFile(const UploadSettings& settings, const std::string& name, const std::string& mimeType,
                const std::filesystem::path& file, std::uint64_t size);

} // namespace padwright::online
