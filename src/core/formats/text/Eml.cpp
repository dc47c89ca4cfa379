// E-mail: an Internet message whose text body holds the lines, in quoted-printable UTF-8.
#include "Paths.h"
#include "StampTime.h"
#include "content/Conversion.h"
#include "content/FileFormat.h"
#include "content/LineMarkup.h"
#include "content/LineSource.h"
#include "files/ReplacementFile.h"
#include "text/Ansi.h"
#include "text/Utf8.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

namespace padwright {
namespace {

constexpr std::string_view kExtensions[] = {".eml"};

// Encoded lines of at most this many characters, as the encoding wants them.
constexpr std::size_t kWidth = 76;
constexpr std::string_view kBoundary = "=_padwright"; // "=_" never stands in quoted-printable text

std::string Hex(unsigned char b) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "=%02X", b);
    return hex;
}

// Each byte of the text in quoted-printable UTF-8: printable ASCII but "=" as it is, a blank as it
// is but at the end of a line, everything else (control characters included: the body holds them)
// as "=" and the hex digits of each of its UTF-8 bytes.
ByteEscapes QuotedPrintable(const AnsiCodec& codec) {
    ByteEscapes escapes;
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = (unsigned char)b;
        if ((b >= 33 && b <= 126 && b != '=') || b == ' ' || b == '\t') {
            escapes.plain[b] = true; // ASCII in every code page
            continue;
        }
        const std::string_view utf8 =
            codec.isUtf8() ? std::string_view(reinterpret_cast<const char*>(&byte), 1) : codec.utf8Of(byte);
        for (const char c : utf8)
            escapes.replacement[b] += Hex((unsigned char)c);
    }
    return escapes;
}

// RFC 5322's form of a time: "Mon, 04 Jan 2027 15:37:04 +0000", in English whatever the locale.
std::string MailDate(const QDateTime& time) {
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = time.date();
    const QTime clock = time.time();
    const int offset = time.offsetFromUtc() / 60;
    const int away = offset < 0 ? -offset : offset;
    char text[48];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d", kDays[date.dayOfWeek() - 1],
                  date.day(), kMonths[date.month() - 1], date.year(), clock.hour(), clock.minute(), clock.second(),
                  offset < 0 ? '-' : '+', away / 60, away % 60);
    return text;
}

// The subject: the file's name without its extension, as it is where it is printable ASCII, else
// in encoded words of base64 UTF-8 (RFC 2047), each of whole characters, one per line.
std::string Subject(const std::filesystem::path& path) {
    const std::string name = FileStemUtf8(path);
    const bool plain = name.find("=?") == std::string::npos &&
                       std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (plain)
        return name;
    std::string subject;
    std::string_view rest = name;
    while (!rest.empty()) {
        // 45 bytes make 60 of base64: with its frame a word keeps within the 75 characters allowed.
        std::size_t n = std::min<std::size_t>(rest.size(), 45);
        if (const std::size_t whole = WholeUtf8CharactersEnd(rest.substr(0, n)); whole > 0)
            n = whole;
        const QByteArray base64 = QByteArray(rest.data(), qsizetype(n)).toBase64();
        if (!subject.empty())
            subject += "\r\n ";
        subject += "=?utf-8?b?" + base64.toStdString() + "?=";
        rest.remove_prefix(n);
    }
    return subject;
}

// An identifier of the message: from its time and name, and with SOURCE_DATE_EPOCH unset a random
// number, so that messages made in the same second differ.
std::string MessageId(const QDateTime& time, const std::filesystem::path& path) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(time.toSecsSinceEpoch()));
    const std::string name = PathUtf8(path.filename());
    hash.addData(QByteArrayView(name.data(), qsizetype(name.size())));
    if (!SourceDateEpoch())
        hash.addData(QByteArray::number(QRandomGenerator::system()->generate64()));
    return time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + "." +
           hash.result().left(8).toHex().toStdString() + "@padwright.invalid";
}

void WriteEml(LineSource& lines, ConversionContext& context) {
    const ConvertOptions& options = context.options;
    const QDateTime time = StampTime();
    const std::string date = MailDate(time);
    ReplacementFile::Replace(context.path, context.outputFor(context.path), [&](BufferedWriter& out) {
        // A trace field first, as a delivered message has: what tells it from other text.
        out << "Received: by padwright.invalid; " << date << "\r\n"
            << "From: Padwright <padwright@example.com>\r\n"
            << "To: Recipient <recipient@example.com>\r\n"
            << "Subject: " << Subject(context.path) << "\r\n"
            << "Date: " << date << "\r\n"
            << "Message-ID: <" << MessageId(time, context.path) << ">\r\n"
            << "MIME-Version: 1.0\r\n";
        const std::string_view part = "Content-Type: text/plain; charset=utf-8\r\n"
                                      "Content-Transfer-Encoding: quoted-printable\r\n"
                                      "\r\n";
        // A message of an exact size is of one text part, padded after its end (the epilogue,
        // which readers pass over).
        const bool exact = options.exact();
        if (exact)
            out << "Content-Type: multipart/mixed; boundary=\"" << kBoundary << "\"\r\n\r\n--" << kBoundary << "\r\n";
        out << part;
        LineLayout markup;
        markup.escapes = QuotedPrintable(lines.codec());
        markup.end = "\r\n";
        markup.width = kWidth;
        markup.fold = "=\r\n"; // a soft line break
        markup.foldMark = 1;
        markup.space = "=20";
        markup.tab = "=09";
        markup.edgeAtEnd = true;
        MarkupLines(markup, out).write(lines);
        if (exact) {
            out << "\r\n--" << kBoundary << "--\r\n";
            WritePaddingLines(out, PaddingBefore(out, 0, options), 0, kWidth, ' ', "\r\n");
        }
    });
}

} // namespace

// Padded after the end of its one part, in the exact layout.
extern const FileFormat kEmlFormat = AppendingOnly(
    FileFormat{"EML", kExtensions, "message/rfc822", Family::Text, WriteEml, true, PaddingRule{UINT64_MAX, 1}, {}, -1});

} // namespace padwright
