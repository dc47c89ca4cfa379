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

// Form-encoded HTTP POST of name=value fields. The connection may take timeoutMs, and the
// exchange may be silent (no byte either way) for timeoutMs; the whole request ends after twice
// timeoutMs, however the server keeps trickling. An https address carries "Connection: close" and the UTF-8 content
// type, and its peer is verified. Returns the body of any completed response, whatever its status (cut off after
// kMaxResponseBody); fails with an Error when no response arrived. An empty url (no service configured) fails at once,
// without a request.
QString HttpPostForm(const QString& url, const QStringList& fields, int timeoutMs);

// The maker's service at "scheme://host" + path, or an empty text when no service host is
// configured (ServiceHost: a setting of the build that PADWRIGHT_SERVICE_HOST replaces at run time).
QString ServiceAddress(const char* scheme, const char* path);

} // namespace padwright::online
