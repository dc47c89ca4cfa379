#include "i18n/Language.h"

#include "Error.h"
#include "Paths.h"
#include "ProgramFiles.h"
#include "platform/File.h"
#include "platform/Language.h"
#include "platform/Platform.h"
#include "text/Ansi.h"

#include <QCoreApplication>
#include <filesystem>
#include <system_error>

namespace padwright {

QString LanguageFolder;
QStringList LanguageFileList;
QString ActiveLanguageFile;
QStringList LanguageTable;

namespace {

std::filesystem::path FsPath(const QString& path) {
    return Utf8Path(path.toStdString());
}

// Only a regular file counts: a named pipe or a device under a file's name would hold the start-up.
bool FileExists(const QString& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(FsPath(path), ec);
}

bool DirectoryExists(const QString& path) {
    std::error_code ec;
    return std::filesystem::is_directory(FsPath(path), ec);
}

// Lower case for A to Z only; every other character stays as it is.
QString AsciiLower(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

// Removes leading and trailing characters with a code of 32 or less.
QString TrimControl(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

bool HasLanguageFileSuffix(const QString& name) {
    static const QString suffix = QStringLiteral("lang.txt");
    return name.size() >= suffix.size() && AsciiLower(name.right(suffix.size())) == suffix;
}

QByteArray ReadFileBytes(const QString& path) {
    const platform::MappedFile file(FsPath(path)); // throws with the system's reason
    const std::string_view data = file.data();
    return QByteArray(data.data(), qsizetype(data.size()));
}

// The file name that LanguageCodes.csv gives for code, or an empty text.
QString WantedFileName(const QString& tablePath, const QString& code) {
    QStringList lines;
    try {
        lines = SplitLines(DecodeTextFile(ReadFileBytes(tablePath)));
    } catch (const Error&) {
        // An unreadable table means no language, quietly.
    }
    for (const QString& line : std::as_const(lines)) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        if (TrimControl(line.left(comma)) == code)
            return TrimControl(line.mid(comma + 1));
    }
    return {};
}

} // namespace

QString DecodeTextFile(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (littleEndian || bytes.startsWith("\xFE\xFF")) {
        QString text;
        text.reserve((bytes.size() - 2) / 2);
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[littleEndian ? i : i + 1]);
            const auto hi = static_cast<unsigned char>(bytes[littleEndian ? i + 1 : i]);
            text.append(QChar(char16_t(hi << 8 | lo)));
        }
        return text;
    }
    return QString::fromStdString(AnsiCodec::system().toUtf8(std::string_view(bytes.constData(), bytes.size())));
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

void FindLanguageFiles(const QString& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(FsPath(folder), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const QString name = QString::fromStdString(PathUtf8(it->path().filename()));
        if (!HasLanguageFileSuffix(name))
            continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) // folders, and pipes or devices under such a name
            continue;
        LanguageFileList.append(name);
    }
}

void SelectLanguageFile(const QString& programFolder, unsigned languageId) {
    const QChar sep = QLatin1Char(platform::PathSeparator());
    LanguageFolder = LanguageFolderFor(programFolder); // beside the executable, or the installed one
    LanguageFileList.clear();
    ActiveLanguageFile.clear();
    LanguageTable.clear();

    if (!DirectoryExists(LanguageFolder))
        return;
    FindLanguageFiles(LanguageFolder);

    QString fileName;
    const QString tablePath = LanguageFolder + sep + QStringLiteral("LanguageCodes.csv");
    if (FileExists(tablePath)) {
        const QString wanted = AsciiLower(WantedFileName(tablePath, QString::number(languageId)));
        for (const QString& found : std::as_const(LanguageFileList)) {
            if (AsciiLower(found) == wanted) {
                fileName = found; // the spelling on disk
                break;
            }
        }
    }

    const QString path = LanguageFolder + sep + fileName;
    if (!FileExists(path))
        return;
    ActiveLanguageFile = path;
    QByteArray bytes = ReadFileBytes(path);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    LanguageTable = SplitLines(QString::fromUtf8(bytes));
}

void SelectLanguageFile() {
    SelectLanguageFile(QCoreApplication::applicationDirPath(), platform::UserDefaultUILanguage());
}

QString TranslateText(const QString& text) {
    if (ActiveLanguageFile.isEmpty())
        return text;
    const QString key = QLatin1Char('{') + text + QLatin1Char('}');
    for (const QString& line : std::as_const(LanguageTable)) {
        if (!line.startsWith(key))
            continue;
        // The cut is at the line's first "}", which is the key's own end unless the text holds one.
        const QString rest = line.mid(line.indexOf(QLatin1Char('}')) + 1);
        return rest.isEmpty() ? text : rest;
    }
    return text;
}

} // namespace padwright
