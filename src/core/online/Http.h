#pragma once

#include <QString>
#include <QStringList>

namespace padwright::online {

// A response body is cut off after this many bytes, so that a server that streams without end
// cannot exhaust the memory; the first part is returned as the body.
inline constexpr qsizetype kMaxResponseBody = 1024 * 1024;

// The fields as an HTML form: each split at its first "=", name and value percent-encoded from
// their UTF-8 bytes with "+" for spaces, the pairs joined with "&".
QByteArray FormEncode(const QStringList& fields);

// Form-encoded HTTP POST of name=value fields. Both the connection and the response may take
// timeoutMs each. An https address carries "Connection: close" and the UTF-8 content type, and
// its peer is verified. Returns the body of any completed response, whatever its status (cut off
// after kMaxResponseBody); fails with an Error when no response arrived.
QString HttpPostForm(const QString& url, const QStringList& fields, int timeoutMs);

// The maker's service at "scheme://host" + path. The host is a setting of the build; the
// environment variable PADWRIGHT_SERVICE_HOST (a host name or address, optionally with ":port")
// replaces it at run time.
QString ServiceAddress(const char* scheme, const char* path);

} // namespace padwright::online
