#include "NameList.h"

#include "Error.h"
#include "Paths.h"
#include "files/ReplacementFile.h"
#include "names/NameStore.h"
#include "names/UniqueName.h"
#include "platform/File.h"
#include "platform/Platform.h"
#include "text/Ansi.h"
#include "text/Utf8.h"

#include <cerrno>
#include <fstream>

namespace padwright {
namespace {

constexpr std::string_view kUtf8Mark("\xEF\xBB\xBF", 3);
constexpr std::string_view kUtf16LeMark("\xFF\xFE", 2);
constexpr std::string_view kUtf16BeMark("\xFE\xFF", 2);

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 into UTF-8. A surrogate without its partner becomes U+FFFD; an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return bigEndian ? char32_t(a << 8 | b) : char32_t(b << 8 | a);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t(0xFFFD) : u);
    }
    return out;
}

Error NotUtf8(const std::filesystem::path& path) {
    if (path.empty())
        return Error("The text is not valid UTF-8");
    return Error("The file \"" + path.string() + "\" is not valid UTF-8 text", path, "not valid UTF-8");
}

Error LineTooLong(const std::string& shown, const std::filesystem::path& path) {
    const std::string reason =
        "a line is longer than " + std::to_string(platform::LongestPath()) + " bytes, the longest path of this system";
    return Error("Cannot read the name list " + shown + ": " + reason, path, reason);
}

// Watches the bytes of a list as they are read for what no list of a run can hold: a run without
// line breaks longer than any line of a name list (in UTF-16 a character takes at most twice the
// bytes of its UTF-8 form), more bytes or more lines than a run takes.
class LineRun {
public:
    LineRun(const std::string& shown, const std::filesystem::path& path)
        : m_limit(2 * platform::LongestPath() + 4), m_shown(shown), m_path(path) {}
    // Throws once the list holds what it cannot.
    void feed(std::string_view bytes) {
        m_bytes += bytes.size();
        // A byte-order mark is no name.
        if (m_bytes > NameStore::kMostBytes + 3)
            throw tooLarge("it is longer than a run takes (" + NameStore::mostBytesText() + ")");
        for (const char c : bytes) {
            if ((c == '\r' || (c == '\n' && m_last != '\r')) && ++m_lines > NameStore::kMostNames)
                throw tooLarge("it has more lines than a run takes (" + NameStore::mostNamesText() + ")");
            if (c == '\r' || c == '\n')
                m_run = 0;
            else if (++m_run > m_limit)
                throw LineTooLong(m_shown, m_path);
            m_last = c;
        }
    }

private:
    Error tooLarge(const std::string& reason) const {
        return Error("Cannot read the name list " + m_shown + ": " + reason, m_path, reason);
    }

    std::size_t m_limit;
    const std::string& m_shown;
    const std::filesystem::path& m_path;
    std::uint64_t m_bytes = 0;
    std::size_t m_lines = 0;
    std::size_t m_run = 0;
    char m_last = 0;
};

// The decoded text of a list, its lines checked against the longest path.
std::string Decoded(std::string bytes, const std::string& shown, const std::filesystem::path& path) {
    std::string text = DecodeNameList(std::move(bytes), path);
    std::size_t run = 0;
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            run = 0;
        else if (++run > platform::LongestPath())
            throw LineTooLong(shown, path);
    }
    return text;
}

// Reads a stream to its end through read (which answers 0 at the end and throws on failure),
// refusing what no list holds as soon as it is read.
template <class Read> std::string ReadStream(Read read, const std::string& shown, const std::filesystem::path& path) {
    std::string bytes;
    LineRun run(shown, path);
    char buffer[65536];
    while (const std::size_t n = read(buffer, sizeof buffer)) {
        run.feed(std::string_view(buffer, n));
        bytes.append(buffer, n);
    }
    return Decoded(std::move(bytes), shown, path);
}

} // namespace

std::string ReadNameListFile(const std::filesystem::path& path) {
    const std::string shown = "\"" + path.string() + "\"";
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        const platform::MappedFile file(path);
        LineRun(shown, path).feed(file.data());
        return Decoded(std::string(file.data()), shown, path);
    }
    if (std::filesystem::is_directory(path, ec))
        throw Error::fromErrno(Error::Kind::CannotOpen, path, EISDIR);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error::fromErrno(Error::Kind::CannotOpen, path, errno ? errno : ENOENT);
    const auto read = [&](char* buffer, std::size_t size) {
        in.read(buffer, std::streamsize(size));
        if (in.bad())
            throw Error::fromErrno(Error::Kind::CannotRead, path, errno ? errno : EIO);
        return std::size_t(in.gcount());
    };
    return ReadStream(read, shown, path);
}

std::string ReadNameListStandardInput() {
    const auto read = [](char* buffer, std::size_t size) {
        const std::size_t n = std::fread(buffer, 1, size, stdin);
        if (n == 0 && std::ferror(stdin))
            throw Error("Cannot read the name list from standard input");
        return n;
    };
    return ReadStream(read, "from standard input", {});
}

std::string DecodeNameList(std::string&& bytes, const std::filesystem::path& path) {
    const bool utf8Mark = bytes.starts_with(kUtf8Mark);
    if (!IsValidUtf8(std::string_view(bytes).substr(utf8Mark ? kUtf8Mark.size() : 0)))
        return DecodeNameList(std::string_view(bytes), path);
    if (utf8Mark)
        bytes.erase(0, kUtf8Mark.size());
    return std::move(bytes);
}

std::string DecodeNameList(std::string_view bytes, const std::filesystem::path& path) {
    // First attempt: UTF-8, its mark skipped.
    const bool utf8Mark = bytes.starts_with(kUtf8Mark);
    const std::string_view body = utf8Mark ? bytes.substr(kUtf8Mark.size()) : bytes;
    if (IsValidUtf8(body))
        return std::string(body);
    // Second attempt: by byte-order mark, else the ANSI code page.
    if (utf8Mark)
        throw NotUtf8(path);
    if (bytes.starts_with(kUtf16LeMark))
        return Utf16ToUtf8(bytes.substr(2), false);
    if (bytes.starts_with(kUtf16BeMark))
        return Utf16ToUtf8(bytes.substr(2), true);
    const AnsiCodec& ansi = AnsiCodec::system();
    if (ansi.isUtf8())
        throw NotUtf8(path);
    return ansi.toUtf8(bytes);
}

std::string NormalizeLineBreaks(std::string_view text, std::string_view lineBreak) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += lineBreak;
        } else if (c == '\n') {
            out += lineBreak;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> NameListLines(std::string_view text) {
    std::vector<std::string> lines;
    ForEachNameListLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string NameListAppendText(const std::vector<std::string>& names, bool listEndsOpen, std::string_view lineBreak) {
    std::string out;
    if (names.empty())
        return out;
    std::size_t size = names.size() * lineBreak.size();
    for (const std::string& name : names)
        size += name.size();
    out.reserve(size);
    if (!listEndsOpen)
        out += lineBreak;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += lineBreak;
        out += names[i];
    }
    if (listEndsOpen)
        out += lineBreak;
    return out;
}

bool IsBlankLine(std::string_view line) {
    for (const char c : line)
        if (static_cast<unsigned char>(c) > 32)
            return false;
    return true;
}

// The names a dry run has planned, as the file system tells names apart: by their parts, whatever
// separators stand between them ("/a.txt" and "a.txt" are one file), with the folders they make.
struct UniqueNamePlan::Planned {
    Planned(std::string_view f) : folder(f), opened(Utf8Path(std::string(f))) {}

    std::string key(std::string_view name) const {
        const std::string_view separators = platform::PathSeparators();
        std::string out;
        for (std::size_t at = folder.size(); at < name.size();) {
            std::size_t end = name.find_first_of(separators, at);
            if (end == std::string_view::npos)
                end = name.size();
            if (end > at)
                out.append(out.empty() ? "" : "/").append(name.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }

    // Whether the name is taken, by a name planned before it or in the folder now. Fails as the run
    // fails where it meets a name planned before it: a folder it needs is to be a file, or it is to
    // be a folder itself; and where the folder holds what the run cannot pass.
    bool taken(const std::string& name) const {
        const std::string whole = key(name);
        if (folders.contains(whole))
            throw Error::fromErrno(Error::Kind::CannotCreate, Utf8Path(name), EISDIR);
        for (std::size_t at = whole.find('/'); at != std::string::npos; at = whole.find('/', at + 1))
            if (files.contains(std::string_view(whole).substr(0, at)))
                throw Error::fromErrno(Error::Kind::CannotCreate, Utf8Path(name), ENOTDIR);
        // Looked at as the run creates its files: through the folder held open, every sub-folder beneath it.
        return files.contains(whole) ||
               platform::File::isTakenInside(opened, std::string_view(name).substr(folder.size()), Utf8Path(name));
    }

    void add(std::string_view name) {
        const std::string whole = key(name);
        for (std::size_t at = whole.find('/'); at != std::string::npos; at = whole.find('/', at + 1))
            folders.insert(std::string_view(whole).substr(0, at));
        files.insert(whole);
    }

    const std::string folder;
    const platform::Folder opened;
    NameSet files;
    NameSet folders;
};

UniqueNamePlan::UniqueNamePlan(std::string_view folder, ExtensionLength extension)
    : m_planned(std::make_unique<Planned>(folder)), m_extension(extension) {}

UniqueNamePlan::~UniqueNamePlan() = default;

std::optional<std::string> UniqueNamePlan::next(std::string_view line) {
    if (IsBlankLine(line))
        return std::nullopt;
    std::string name = FirstFreeName(
        NameInFolder(m_planned->folder, line),
        [this](const std::string& candidate) { return m_planned->taken(candidate); }, m_extension);
    m_planned->add(name);
    return name;
}

void SaveNameListFile(const std::filesystem::path& path, std::string_view text) {
    // The new list is written beside the old one and renamed over it, so a write that fails (a
    // full disk) leaves the old list whole. A link is followed: the list it points to is replaced.
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec))
        if (std::filesystem::path resolved = std::filesystem::canonical(path, ec); !ec)
            target = std::move(resolved);
    ReplacementFile file(target);
    file.writer().write(text);
    // A replaced list keeps its permissions.
    const std::filesystem::file_status old = std::filesystem::status(target, ec);
    if (!ec && std::filesystem::is_regular_file(old))
        std::filesystem::permissions(file.tempPath(), old.permissions(), ec);
    file.commit();
}

} // namespace padwright
