#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The one escaping engine of the text formats (JSON, RTF, the Word document's XML): a table of what
// each byte becomes, and one loop that copies plain runs whole.
namespace padwright {

// What a text format writes for each byte: the byte itself where plain, else its replacement.
struct ByteEscapes {
    std::array<bool, 256> plain{};
    std::array<std::string, 256> replacement;
};

// Hands text to append() with every byte that is not plain replaced; plain runs go out whole.
template <class Append> void EscapeBytes(std::string_view text, const ByteEscapes& escapes, Append&& append) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const bool* plain = escapes.plain.data();
    std::size_t run = 0;
    const std::size_t size = text.size();
    for (std::size_t i = 0;; ++i) {
        // Plain text is the common case: eight bytes are checked with one branch, and where that
        // fails the byte to replace is among the next eight. bench/convert-throughput.sh (.json and
        // .rtf of Char- and Lines-mode text) and bench/office-documents.sh (.docx) measure this loop.
        while (i + 8 <= size && (plain[bytes[i]] & plain[bytes[i + 1]] & plain[bytes[i + 2]] & plain[bytes[i + 3]] &
                                 plain[bytes[i + 4]] & plain[bytes[i + 5]] & plain[bytes[i + 6]] & plain[bytes[i + 7]]))
            i += 8;
        while (i < size && plain[bytes[i]])
            ++i;
        if (i == size)
            break;
        if (i > run)
            append(text.substr(run, i - run));
        const std::string& replacement = escapes.replacement[bytes[i]];
        if (!replacement.empty())
            append(std::string_view(replacement));
        run = i + 1;
    }
    if (run < text.size())
        append(text.substr(run));
}

} // namespace padwright
