#pragma once

#include "content/ConvertOptions.h"
#include "content/FileFormat.h"
#include "content/LineSource.h"
#include "text/Ansi.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::test {

// The whole content of a file, or an empty array when it cannot be read.
QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program and waits for it (at most timeoutMs); stdin gets input when given.
ProcessResult Run(const QString& program, const QStringList& args, const QByteArray& input = {},
                  int timeoutMs = 120000);

// Runs a short Python script with the system's Python, which has the independent readers
// (json, zipfile, docx, openpyxl, xlrd, olefile). Arguments follow the script as sys.argv[1:].
ProcessResult RunPython(const QString& script, const QStringList& args = {});

// The file names (not paths) in a folder, sorted.
QStringList FileNames(const QString& folder);

// Every file under folder, in its sub-folders too, by its path inside it, with its bytes.
QMap<QString, QByteArray> FilesUnder(const QString& folder);

std::filesystem::path ToPath(const QString& s);

// The paths a dry run (UniqueNamePlan) gives the lines in folder (with its trailing separator),
// blank lines left out.
std::vector<std::string> PlanNames(std::string_view folder, const std::vector<std::string>& lines);

// The message of the Error that action throws, or an empty text when it throws none.
QString ErrorOf(const std::function<void()>& action);

// Lets convert replace the plain file at path with its document, reading the text in codec, as a
// run does: the message of the Error it throws, or an empty text when it succeeds.
using PlainFileConverter = std::function<void(LineSource& lines, const std::filesystem::path& path)>;
QString ConvertPlainFile(const QString& path, const PlainFileConverter& convert,
                         const AnsiCodec& codec = AnsiCodec::system());

// When the name's extension has a type and its switch is on, converts the plain file at path in
// place (ConvertTextFile), as a run does once it has written the text.
void ConvertIfAsked(const std::filesystem::path& path, const ConversionSwitches& switches,
                    const ConvertOptions& options);

// Writes the document of lines for the file at path with the writer of the path's type, as a
// conversion does.
void ConvertLines(LineSource& lines, const std::filesystem::path& path, const ConvertOptions& options = {});

// Whether the current row is one that ctest runs on its own, labelled "slow" (the SLOW rows of
// padwright_add_test), so the whole-class run leaves it out.
bool SlowRowRunsElsewhere();

} // namespace padwright::test

// For the init() of a test class with slow rows.
#define SKIP_SLOW_ROW()                                                                                                \
    do {                                                                                                               \
        if (padwright::test::SlowRowRunsElsewhere())                                                                   \
            QSKIP("a slow row: it runs in the test labelled slow");                                                    \
    } while (false)
