#include "TestSupport.h"

#include "Error.h"
#include "Paths.h"
#include "TestConfig.h"
#include "content/Conversion.h"
#include "formats/FormatTable.h"
#include "names/NameList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace padwright::test {

void ConvertIfAsked(const std::filesystem::path& path, const ConversionSwitches& switches,
                    const ConvertOptions& options) {
    if (const FileFormat* format = ConvertedFormat(PathUtf8(path), switches))
        ConvertTextFile(*format, path, options);
}

std::vector<std::string> PlanNames(std::string_view folder, const std::vector<std::string>& lines) {
    UniqueNamePlan plan(folder);
    std::vector<std::string> names;
    for (const std::string& line : lines)
        if (std::optional<std::string> name = plan.next(line))
            names.push_back(std::move(*name));
    return names;
}

void ConvertLines(LineSource& lines, const std::filesystem::path& path, const ConvertOptions& options) {
    const FileFormat* format = FindFormat(PathUtf8(path));
    if (!format)
        throw Error("No type for \"" + PathUtf8(path) + "\".");
    ConversionContext context(path, format, options);
    format->write(lines, context);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

ProcessResult Run(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs) {
    QProcess p;
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted(10000)) {
        r.err = "cannot start " + program.toUtf8();
        return r;
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

ProcessResult RunPython(const QString& script, const QStringList& args) {
    return Run(QStringLiteral(PADWRIGHT_PYTHON), QStringList{"-c", script} + args);
}

QStringList FileNames(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

QMap<QString, QByteArray> FilesUnder(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), ReadAll(path));
    }
    return files;
}

std::filesystem::path ToPath(const QString& s) {
    const QByteArray u = s.toUtf8();
    return std::filesystem::path(std::u8string(u.begin(), u.end()));
}

QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

QString ConvertPlainFile(const QString& path, const PlainFileConverter& convert, const AnsiCodec& codec) {
    return ErrorOf([&] {
        LineSource lines(ToPath(path), nullptr, codec);
        convert(lines, ToPath(path));
    });
}

bool SlowRowRunsElsewhere() {
    const QByteArray rows = qgetenv("PADWRIGHT_SLOW_ROWS");
    if (rows.isEmpty())
        return false;
    QByteArray current = QTest::currentTestFunction();
    if (const char* row = QTest::currentDataTag())
        current += QByteArray(":") + row;
    return rows.split('|').contains(current);
}

} // namespace padwright::test
