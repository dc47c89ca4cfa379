#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace padwright {

struct ConvertOptions {
    // Dots per inch of the canvas a PDF page is drawn on (the screen's, in the window).
    int pdfDpi = 96;
    // Samples a second of the sound types.
    int sampleRate = 44100;
    // The frames of the video types: their size in pixels and how many a second.
    int frameWidth = 640;
    int frameHeight = 360;
    int fps = 25;
    // The layout of a document written to an exact size, whose size follows its text: entries
    // stored instead of compressed.
    bool exactLayout = false;
    // The size the finished document must have (in that layout): a converter that can pad its
    // document fills it up to this size, and fails when its content alone is larger.
    std::optional<std::uint64_t> exactSize;

    // Whether the document is written in the exact-size layout.
    bool exact() const noexcept { return exactLayout || exactSize.has_value(); }
};

// Called now and then while a conversion reads its text: the bytes read so far and the text's
// size. A converter that reads the text more than once starts again from 0 on each pass.
using ConversionProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

} // namespace padwright
