#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The language of the translated windows and messages. At start-up SelectLanguageFile picks a
// language file from the "Languages" folder beside the executable by the user's interface
// language, through the table "LanguageCodes.csv"; TranslateText then looks texts up in it.
//
// Language file: UTF-8 (a leading byte-order mark is skipped), one entry per line,
// "{English text}translation". The translation is everything after the line's first "}",
// kept exactly as it stands; an empty one leaves the text in English; the first entry for a
// text counts; every other line is ignored.
//
// LanguageCodes.csv: one "code,file name" per line, both parts trimmed; the code is the
// decimal Windows language identifier (German (Germany) is 1031). The first line with the
// user's code names the file; it is looked up among the files found, ignoring ASCII case.
namespace padwright {

// Set by SelectLanguageFile while the main window is created, only read afterwards.
extern QString LanguageFolder;       // the executable's folder + separator + "Languages"
extern QStringList LanguageFileList; // names of the files matching "*lang.txt", in listing order
extern QString ActiveLanguageFile;   // full path of the loaded file; empty when none is loaded
extern QStringList LanguageTable;    // the loaded file's lines

// Chooses and loads the language file of the user's interface language. Every failure
// leaves the program in English, except that a chosen file that cannot be read throws
// (after ActiveLanguageFile and an empty LanguageTable are in place).
void SelectLanguageFile();
// The same for a program in programFolder run by a user whose interface language is languageId.
void SelectLanguageFile(const QString& programFolder, unsigned languageId);

// Appends to LanguageFileList the names of the regular files (not folders, pipes or devices) in
// folder that match "*lang.txt".
void FindLanguageFiles(const QString& folder);

// The translation of an English text from the language table, or the text itself.
QString TranslateText(const QString& text);

// Decodes a text file the way the language code table is read: a byte-order mark selects
// UTF-8 or UTF-16 (either byte order); without one the bytes are in the ANSI code page.
QString DecodeTextFile(const QByteArray& bytes);
// Splits a text into lines at CR LF, LF or CR; a final line break adds no empty line.
QStringList SplitLines(const QString& text);

} // namespace padwright
