#include "Http.h"

#include "AppIdentity.h"
#include "Error.h"
#include "TransferSilence.h"

#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace padwright::online {
namespace {

QByteArray EncodePart(const QString& text) {
    // Unreserved characters stay; everything else is %XX of its UTF-8 bytes, a space is "+".
    QByteArray encoded = text.toUtf8().toPercentEncoding(" ");
    encoded.replace(' ', '+');
    return encoded;
}

struct Body {
    QByteArray data;
    bool capped = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const qsizetype room = kMaxResponseBody - body->data.size();
    const qsizetype n = qsizetype(size * count);
    if (n > room) {
        body->data.append(data, room);
        body->capped = true;
        return 0; // ends the transfer
    }
    body->data.append(data, n);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

QByteArray FormEncode(const QStringList& fields) {
    QByteArray form;
    for (const QString& field : fields) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        if (!form.isEmpty())
            form += '&';
        form += EncodePart(eq < 0 ? field : field.left(eq)) + '=' + EncodePart(eq < 0 ? QString() : field.mid(eq + 1));
    }
    return form;
}

QString HttpPostForm(const QString& url, const QStringList& fields, int timeoutMs) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    if (url.isEmpty())
        throw Error("No service is configured"); // nothing is sent anywhere
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw Error("Cannot start an HTTP request");
    const QByteArray address = url.toUtf8();
    const QByteArray form = FormEncode(fields);
    const bool secure = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    if (secure) {
        curl_slist* list = curl_slist_append(nullptr, "Connection: close");
        list = curl_slist_append(list, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
        headers.reset(list);
    }
    Body body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(form.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Padwright");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L); // runs on a worker thread
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    // The response time-out is a limit on silence: no byte for that long ends the request (checked
    // about once a second). A server that trickles fast enough to pass it is stopped by the cap on
    // the whole request: the time to connect plus the time for the response.
    Silence silence{std::chrono::milliseconds(timeoutMs)};
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CheckSilence);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &silence);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 2L * timeoutMs);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && body.capped))
        throw Error(std::string("No response from the service: ") + curl_easy_strerror(result));
    return QString::fromUtf8(body.data);
}

QString ServiceAddress(const char* scheme, const char* path) {
    const std::string host = ServiceHost();
    if (host.empty())
        return {};
    return QString::fromLatin1(scheme) + QStringLiteral("://") + QString::fromStdString(host) +
           QString::fromLatin1(path);
}

} // namespace padwright::online
