#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <string>
#include <vector>

namespace padwright::cli {

// Wrong usage: the message says what is wrong; the tool exits with 2.
struct UsageError {
    std::string message;
};

// Parses args (without the program name) with the options of parser in the usual forms: "--size 10",
// "--size=10", "-s 10", "-s10", options after names, "--" ending the options. Each argument passes
// through Latin-1, so that its bytes come back unchanged from Bytes. Returns the arguments as parsed,
// the program's name first. Throws UsageError naming an unknown option or a missing value.
QStringList ParseCommandLine(QCommandLineParser& parser, const std::vector<std::string>& args);

// The bytes of an argument or a value that ParseCommandLine has parsed.
std::string Bytes(const QString& latin1);

} // namespace padwright::cli
