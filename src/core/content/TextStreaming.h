#pragma once

#include "LineSource.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace padwright {

// Walks the lines of a plain file for a converter: start(index) before each line, then the line's
// bytes in pieces of at most LineSource::kPieceSize (a short line in one piece), so that a huge
// single line never stays resident. Returns the number of lines.
template <class Start, class Piece> std::uint64_t ForEachLine(LineSource& lines, Start&& start, Piece&& piece) {
    std::string_view line;
    std::uint64_t count = 0;
    while (lines.next(line)) {
        start(count++);
        if (line.size() <= LineSource::kPieceSize)
            piece(line);
        else
            lines.forEachPiece(line, LineSource::kPieceSize, piece);
    }
    return count;
}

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
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain text is the common case: eight bytes are checked with one branch.
        while (i + 8 <= text.size() &&
               (plain[bytes[i]] & plain[bytes[i + 1]] & plain[bytes[i + 2]] & plain[bytes[i + 3]] &
                plain[bytes[i + 4]] & plain[bytes[i + 5]] & plain[bytes[i + 6]] & plain[bytes[i + 7]]))
            i += 8;
        if (i == text.size())
            break;
        const unsigned char byte = bytes[i];
        if (plain[byte])
            continue;
        if (i > run)
            append(text.substr(run, i - run));
        append(std::string_view(escapes.replacement[byte]));
        run = i + 1;
    }
    if (run < text.size())
        append(text.substr(run));
}

} // namespace padwright
