#pragma once

#include <QString>

// Where the program's own files lie. In a build tree (and on Windows) they are beside the
// executable: "Languages" and "license.txt". An install on Linux puts them where the file-system
// layout wants them: <prefix>/share/padwright/Languages and <prefix>/share/doc/padwright/license.txt,
// found from the executable's folder <prefix>/bin.
namespace padwright {

// The "Languages" folder: beside the executable when it is there, else the installed one when that
// is there, else (neither exists) the path beside the executable.
QString LanguageFolderFor(const QString& programFolder);

// "license.txt": beside the executable when it is there, else the installed one when that is
// there, else the path beside the executable.
QString LicenseFileFor(const QString& programFolder);

} // namespace padwright
