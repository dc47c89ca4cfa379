#pragma once

#include "UniqueName.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

// The name list as text: one file name per line. These routines are what the list commands of the
// window and the command-line tool share.

// Reads a name-list file and decodes it (DecodeNameList). A line longer than the longest path of the
// system (platform::LongestPath) is refused as soon as it is read, so a stream without line breaks
// (/dev/zero) fails at once instead of filling the memory; so is a list past what a run takes
// (NameStore::kMostBytes, NameStore::kMostNames lines), so that an endless stream (/dev/urandom)
// ends. Regular files are mapped; pipes and devices are read to their end. Fails with an Error
// naming the path and what is wrong.
std::string ReadNameListFile(const std::filesystem::path& path);
// The same for standard input.
std::string ReadNameListStandardInput();

// Decodes the bytes of a name-list file into UTF-8 text. UTF-8 (with or without its byte-order mark)
// is tried first; bytes that are not valid UTF-8 are read again by their byte-order mark (UTF-8,
// UTF-16 LE, UTF-16 BE), and without one in the system's ANSI code page. The mark is dropped.
// Fails only for a UTF-8 mark followed by bytes that are not UTF-8. Line breaks are left as they are.
std::string DecodeNameList(std::string_view bytes, const std::filesystem::path& path = {});
// The same for bytes of the caller's: UTF-8 is given back in place, without a copy.
std::string DecodeNameList(std::string&& bytes, const std::filesystem::path& path = {});

// Every line break (CR LF, a lone CR, a lone LF) replaced by lineBreak.
std::string NormalizeLineBreaks(std::string_view text, std::string_view lineBreak);

// The lines of a list's text, split at every kind of line break. A break after the last line
// does not start another line; an empty text has no lines.
std::vector<std::string> NameListLines(std::string_view text);
// The same lines, each handed to take in order without a copy.
template <typename Take> void ForEachNameListLine(std::string_view text, const Take& take) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        take(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        take(text.substr(start));
}

// The text that appends names as new last lines of a list, to be inserted at its end in one edit.
// listEndsOpen tells that the list is empty or ends in a line break: the names then go before that
// last, empty line, so the list still ends in a break; otherwise a break comes first.
std::string NameListAppendText(const std::vector<std::string>& names, bool listEndsOpen, std::string_view lineBreak);

// True for a list line that holds nothing but characters with codes up to 32.
bool IsBlankLine(std::string_view line);

// The file names a run over a list's lines would write in a folder (given with its trailing
// separator), without writing anything, one line after the other: each name is made unique against
// the files in the folder now and the names of the lines before it, as the run makes it when it gets
// there. A name the run would refuse fails as it would fail the run: one that NameInFolder refuses,
// one whose way passes a symbolic link out of the folder, one under which a folder stands, one that
// a name before it needs as a folder.
class UniqueNamePlan {
public:
    // extension tells how much of a name the number goes before, as in CreateUniqueFile.
    explicit UniqueNamePlan(std::string_view folder, ExtensionLength extension = LastDotExtensionLength);
    UniqueNamePlan(const UniqueNamePlan&) = delete;
    UniqueNamePlan& operator=(const UniqueNamePlan&) = delete;
    ~UniqueNamePlan();

    // The path the line would get; a blank line, which the run skips, gets none.
    std::optional<std::string> next(std::string_view line);

private:
    struct Planned;
    std::unique_ptr<Planned> m_planned;
    ExtensionLength m_extension;
};

// Writes a list's text to a file as it stands, in UTF-8 without a byte-order mark and with no line
// break added, creating the file or replacing it. An existing file is replaced only once the new
// one is complete: a failed write leaves it as it was.
void SaveNameListFile(const std::filesystem::path& path, std::string_view text);

} // namespace padwright
