#pragma once

#include "content/ContentWriter.h"

#include <QJsonObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace padwright {

// One finished file of a batch.
struct ManifestEntry {
    std::string path; // UTF-8, relative to the batch folder, '/' between folders
    std::string type; // what was written: "txt", "pdf", "docx", ...
    std::uint64_t size = 0;
    std::string sha256; // 64 lower-case hexadecimal digits
    // What a reader of the file should do with it: "opens"; "refused" for a damaged file or one whose
    // content is of another type than its name's; "password" for one that needs its password.
    std::string expect = "opens";
    std::string content{};    // --as: the type of the bytes, beside the type of the name; else empty
    std::string damage{};     // a damaged file: its damage as given ("truncate:100"); else empty
    std::string encryption{}; // an encrypted file: its method ("aes256"); else empty
    // A file of a test suite: what a system under test with an upload limit should do with it
    // ("accept" or "reject"), and what it tests; empty for other files. Written in the .json form only.
    std::string upload{};
    std::string why{};
    FileShape shape{}; // an image's width and height in pixels, a sound's or a video's length
};

// A name of a test suite that the file system refused: listed, not an error.
struct ManifestRefusal {
    std::string name;   // UTF-8, relative to the batch folder
    std::string why;    // what it tests
    std::string reason; // the system's reason
};

// What a batch wrote, and the settings that made it, to be checked by whoever receives the files.
struct Manifest {
    std::string folder;                                        // UTF-8, as the run was given it
    std::vector<std::pair<std::string, std::string>> settings; // in order: name, value
    std::vector<ManifestEntry> entries;
    std::vector<ManifestRefusal> refused; // a test suite's names the system refused (.json form only)
    bool complete = true;                 // false when the run failed or was stopped before the last file
};

// What a batch with these settings records of them, in order: text size, whether it is the
// finished file's size, mode, the character or the line, conversion, resolution, and the width of images where one is
// given. Random text records its seed (the first file's), its compressibility, its line length and the repeated
// character in place of the character or line. With a size for each name (sizes), the text size is every size of them,
// in the order first written, separated by commas; with a mode for each name (modes), so is the mode, and both the
// character and the line are recorded where both modes are used.
std::vector<std::pair<std::string, std::string>> ManifestSettings(const ContentSettings& content,
                                                                  const ConvertOptions& convert,
                                                                  const std::vector<std::int64_t>& sizes = {},
                                                                  const std::vector<ContentMode>& modes = {});

// The entry of a finished file in folder, written with content: its type is what its name asked for
// ("pdf", ...; "text" for a plain text), and its content, expectation and damage what content made of it.
// plainText: a file that kept its plain text, past a limit of its type.
ManifestEntry ManifestEntryFor(const std::filesystem::path& file, const std::filesystem::path& folder,
                               const ContentSettings& content, std::uint64_t size, std::string sha256,
                               bool plainText = false);

// The seconds that count samples (or frames) at rate a second last, in decimals: as many as tell one
// sample from the next (5 at 44,100 a second, 2 at 25), rounded to the nearest, halves up, and without
// trailing zeros ("0.68027", "2", "1.5"). Empty for a rate of 0.
std::string DurationText(std::uint64_t count, int rate);

// The entry as the .json form writes it: path, type, size, sha256, expect, and content, damage,
// encryption, upload and why where set; an image's width and height; a sound's duration and
// sample_rate; a video's width, height (of each frame), duration, fps and frames.
QJsonObject ManifestEntryObject(const ManifestEntry& e);

// The forms a manifest is written in, told by the file's extension.
enum class ManifestFormat { Json, Csv, Sha256 };
std::optional<ManifestFormat> ManifestFormatFor(const std::filesystem::path& path);

// Writes the manifest in the form path's extension names beside path and renames it over path, so
// a reader never sees half of it. Throws Error when it cannot. .json: one object with "complete",
// "folder", "settings" and "files" (the objects of ManifestEntryObject). .csv: a header, then one row
// per file (path, type, size, sha256, complete, expect, content, damage, encryption, the shape's
// file_width, file_height, file_duration, file_sample_rate, file_fps and file_frames, then one column
// per setting). .sha256: "# " comment lines with the run and the settings, then "<sha256>  <path>"
// lines in the form that `sha256sum -c` reads (run it inside the batch folder), each file that a
// reader should not open, or that has a shape, preceded by a comment line of what it should do and
// its shape ("# expect: refused, damage: truncate:100", "# expect: opens, duration: 1.5, sample_rate: 44100").
void SaveManifest(const Manifest& manifest, const std::filesystem::path& path);
// The text SaveManifest writes for a file of the form, told by its extension ("all.json"). Throws
// Error for a name that ends in none of them.
std::string ManifestText(const Manifest& manifest, const std::filesystem::path& path);

// Reads a manifest in any of the three forms (by extension). The .sha256 form carries no sizes or folder:
// its entries have size 0 and type "". Throws Error when it cannot be read, is malformed, or is no
// manifest of ours ("{}", an empty .sha256): what the run writes always holds the run's state.
Manifest LoadManifest(const std::filesystem::path& path);

// The result of checking one listed file against the files on disk.
struct VerifyResult {
    enum class State { Ok, Missing, WrongSize, Changed, Unreadable, Outside };
    ManifestEntry entry;
    State state = State::Ok;
    std::uint64_t actualSize = 0;
    std::string reason; // for Unreadable: the system's reason; for Outside: how the path leads out
};

// Re-hashes each listed file under folder, one after the other, and calls report for each.
// Sizes are compared only where the manifest has them. An entry whose path leads out of the folder
// (an absolute path, ".." parts or a symbolic link that climb out) is Outside, and is not read.
void VerifyManifest(const Manifest& manifest, const std::filesystem::path& folder, bool haveSizes,
                    const std::function<void(const VerifyResult&)>& report);

} // namespace padwright
