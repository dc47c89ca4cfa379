#pragma once

#include "ConversionContext.h"
#include "Padding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace padwright {

class LineSource;

// What kind of file a type is.
enum class Family { Text, Office, Archive, Image, Sound, Video };

// The limits of a type that --limits writes files around; zero where it has none.
struct FormatLimits {
    std::int64_t rows = 0;           // lines a sheet takes, one per row
    std::int64_t cellCharacters = 0; // characters a cell takes
    std::int64_t imageSide = 0;      // pixels each side of an image takes
};

// A writer puts the document of the lines where the context says.
using FormatWriter = void (*)(LineSource& lines, ConversionContext& context);

// The window has a box for each of these many types, the first rows of the table.
inline constexpr std::size_t kWindowBoxes = 8;

// One row of the format table: everything the program knows about a type.
struct FileFormat {
    std::string_view name;                        // "PDF": the caption of its box, "CheckBox" + name its object name
    std::span<const std::string_view> extensions; // lower case, with the dot; the first one names the type
    std::string_view mime;
    Family family;
    FormatWriter write;
    // Whether its writer reads the lines once, in runs: it then takes the filler as it is made
    // instead of a text written and read back.
    bool takesGeneratedLines;
    PaddingRule padding; // how --exact-size pads it
    FormatLimits limits;
    int box = -1; // its box in the window, from 0 in the window's order; -1 for none
    // Makes the type's own checksum in the finished file wrong, its size unchanged (--damage
    // checksum); null for a type without one.
    void (*breakChecksum)(const std::filesystem::path& path) = nullptr;
    // The encryption methods its writer takes with a password (ConvertOptions::encryption), the
    // default first; none for a type that takes no password.
    std::span<const std::string_view> encryptions = {};
    // For a type whose writer does not encrypt: encrypts its finished file in place; null for one that
    // encrypts as it writes. Such a file takes no exact size with a password.
    void (*encryptFinished)(const std::filesystem::path& path, const Encryption& encryption) = nullptr;
    // Whether its writer, given generated lines, only appends to its output: it never goes back in it,
    // reads it or hands it to a library by name. Its document then goes to a stream (standard output)
    // as it is made, with no file on the disk (platform::File::intoStream).
    bool appendsOnly = false;

    std::string_view extension() const { return extensions.front(); }
    // What a manifest calls the type: its extension without the dot.
    std::string_view manifestType() const { return extension().substr(1); }
};

// The row, marked as one whose writer only appends (FileFormat::appendsOnly).
constexpr FileFormat AppendingOnly(FileFormat row) {
    row.appendsOnly = true;
    return row;
}

// Which types are converted: a switch per type of the table, all on by default, as padwright-cli
// has them (the window sets each from its boxes and its More File Types dialog).
class ConversionSwitches {
public:
    bool operator[](const FileFormat& format) const {
        return std::find(m_flipped.begin(), m_flipped.end(), &format) != m_flipped.end() ? !m_others : m_others;
    }
    void set(const FileFormat& format, bool on) {
        std::erase(m_flipped, &format);
        if (on != m_others)
            m_flipped.push_back(&format);
    }
    // Every switch off.
    static ConversionSwitches none() {
        ConversionSwitches s;
        s.m_others = false;
        return s;
    }

private:
    bool m_others = true;                     // the switch of every type not in m_flipped
    std::vector<const FileFormat*> m_flipped; // the types whose switch is the other way
};

} // namespace padwright
