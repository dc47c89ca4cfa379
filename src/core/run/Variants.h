#pragma once

#include "NameRecords.h"
#include "content/ContentWriter.h"

#include <optional>
#include <string>

namespace padwright {

// Why the files of the names cannot take the damage, content type or password that content asks
// for, told the same by both front ends.
struct VariantProblem {
    enum class Kind {
        NoChecksum,  // a damage of the checksum, for a file whose type has none
        NoPassword,  // a password, for a file whose type takes none
        NoMethod,    // an encryption method the type of a file does not take
        NoExactSize, // an exact size, for a file whose type is encrypted once it is finished
    };
    Kind kind;
    std::string message; // names the file and what it can take
};

// Checks every non-blank name of names against the variants of content (an encryption without a
// method: each file's type its own default). Nothing when every file can be written as asked.
std::optional<VariantProblem> CheckVariants(const NameRecords& names, const ContentSettings& content);

// The first extensions of the rows with a checksum (the types --damage checksum takes), and of the rows
// that take a password: ".pdf, .docx or .zip".
std::string ChecksumTypesText();
std::string PasswordTypesText();

} // namespace padwright
