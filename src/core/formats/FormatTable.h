#pragma once

#include "content/FileFormat.h"

#include <span>
#include <string>
#include <string_view>

namespace padwright {

// The format table: every type the program writes, one row each, the window's boxes first in their
// order. Each row lives in its type's own source file; FormatTable.cpp lists them.
std::span<const FileFormat* const> FileFormats();

// The row whose extension the file name ends in, letters A to Z in any case; the longest
// extension that matches wins (a.tar.gz is a .tar.gz, not a .gz). Null for none.
const FileFormat* FindFormat(std::string_view fileName);

// How many bytes at the end of the file name are its extension, "." included: the longest extension
// of the table it ends in (".tar.gz"), else the part from its last "." (0 for none). A taken name
// gets its number before them, so a second a.tar.gz is a (2).tar.gz and stays a .tar.gz.
std::size_t ExtensionLengthOf(std::string_view fileName);

// The row of the file name's type where its switch is on: the type the file becomes. Null for a plain text.
const FileFormat* ConvertedFormat(std::string_view fileName, const ConversionSwitches& switches);

// The row that has this extension, with or without its dot, letters A to Z in any case ("htm",
// ".YML"), or null.
const FileFormat* FormatOfExtension(std::string_view extension);

// Whether the switches convert any type of the table.
bool AnyConverted(const ConversionSwitches& switches);

// The row of the box with that caption ("PDF"), or null.
const FileFormat* FormatOfBox(std::string_view name);

// The extension of a file name: from its last "." after the last separator, letters A to Z lowered.
std::string LowerExtension(std::string_view fileName);

// Whether format is the plain tar, whose entry is stored as it is (StoredTarOf).
bool IsPlainTar(const FileFormat* format) noexcept;

// The first extension of every row as a user reads them: ".pdf, .doc, ... or .tsv".
std::string FormatExtensionsText();

} // namespace padwright
