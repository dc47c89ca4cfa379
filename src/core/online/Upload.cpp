#include "Upload.h"

#include "Error.h"
#include "Paths.h"
#include "TransferSilence.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace padwright::online {
namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The first line of the answer, kept short.
struct Answer {
    std::string firstLine;
    bool complete = false;
};

size_t KeepFirstLine(char* data, size_t size, size_t count, void* user) {
    auto* answer = static_cast<Answer*>(user);
    for (size_t i = 0; i < size * count && !answer->complete; ++i) {
        if (data[i] == '\r' || data[i] == '\n' || answer->firstLine.size() >= 200)
            answer->complete = true;
        else
            answer->firstLine += data[i];
    }
    return size * count; // the rest is read and dropped
}

size_t ReadFile(char* buffer, size_t size, size_t count, void* user) {
    return std::fread(buffer, 1, size * count, static_cast<std::FILE*>(user));
}

// Rewinds the body for a request sent again (a redirect that keeps the method).
int SeekFile(void* user, curl_off_t offset, int origin) {
#ifdef _WIN32
    const int failed = _fseeki64(static_cast<std::FILE*>(user), offset, origin);
#else
    const int failed = fseeko(static_cast<std::FILE*>(user), off_t(offset), origin);
#endif
    return failed == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

bool IsUploadAddress(const std::string& url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

std::string PercentEncodedPath(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/')
            out += ch;
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void UploadFile(const UploadSettings& settings, const std::string& name, const std::string& mimeType,
                const std::filesystem::path& file, std::uint64_t size) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (!IsUploadAddress(settings.url))
        throw Error("Cannot upload to \"" + settings.url + "\": only http:// and https:// addresses are taken");
    const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(PathUtf8(file).c_str(), "rb"));
    if (!in)
        throw Error(Error::Kind::CannotOpen, file, std::strerror(errno));
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw Error("Cannot start an HTTP request");
    CURL* c = curl.get();
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& header : settings.headers)
        headers.reset(curl_slist_append(headers.release(), header.c_str()));
    std::unique_ptr<curl_mime, MimeDeleter> form;
    std::string url = settings.url;
    if (settings.field.empty()) {
        url += PercentEncodedPath(name);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadFile);
        curl_easy_setopt(c, CURLOPT_READDATA, in.get());
        curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, &SeekFile);
        curl_easy_setopt(c, CURLOPT_SEEKDATA, in.get());
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    } else {
        form.reset(curl_mime_init(c));
        curl_mimepart* part = curl_mime_addpart(form.get());
        curl_mime_name(part, settings.field.c_str());
        curl_mime_filename(part, name.c_str());
        curl_mime_type(part, mimeType.c_str());
        curl_mime_data_cb(part, curl_off_t(size), &ReadFile, &SeekFile, nullptr, in.get());
        curl_easy_setopt(c, CURLOPT_MIMEPOST, form.get());
    }
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, settings.followRedirects ? 1L : 0L);
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Padwright");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(settings.timeoutMs));
    if (settings.insecure) {
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    Silence silence{std::chrono::milliseconds(settings.timeoutMs)};
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CheckSilence);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &silence);
    Answer answer;
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &KeepFirstLine);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK)
        throw Error("Cannot upload \"" + name + "\": " +
                    (silence.fell
                         ? std::string("no answer within ") + std::to_string(settings.timeoutMs / 1000) + " seconds"
                         : std::string(curl_easy_strerror(result))));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw Error("Cannot upload \"" + name + "\": the server answered " + std::to_string(status) +
                    (answer.firstLine.empty() ? std::string() : ": " + answer.firstLine));
}

} // namespace padwright::online
