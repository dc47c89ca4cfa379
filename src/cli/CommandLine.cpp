/*
 * Runs QCommandLineParser over raw argument bytes by turning each byte into one Latin-1 character,
 * and turns a failed parse into a UsageError.
 */
#include "CommandLine.h"

namespace padwright::cli {

QStringList ParseCommandLine(QCommandLineParser& parser, const std::vector<std::string>& args) {
    // Qt takes the first entry for the program's name and does not parse it.
    QStringList all{QStringLiteral("padwright-cli")};
    for (const std::string& a : args)
        all << QString::fromLatin1(a.data(), qsizetype(a.size()));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    if (parser.parse(all))
        return all;
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString& name = unknown.first();
        // The dashes follow the name's length: "x" is reported as "-x", "sise" as "--sise".
        throw UsageError{"unknown option \"" + std::string(name.size() == 1 ? "-" : "--") + Bytes(name) + "\""};
    }
    std::string message = Bytes(parser.errorText()); // "Missing value after '--size'."
    if (!message.empty() && message.back() == '.')
        message.pop_back();
    throw UsageError{message};
}

std::string Bytes(const QString& latin1) {
    return latin1.toLatin1().toStdString();
}

} // namespace padwright::cli
