#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace padwright {

// The size of an image in pixels.
struct ImageShape {
    std::uint64_t width = 1;
    std::uint64_t height = 1;
};

// What the writer of an image, a sound or a video tells of the file it wrote, for the run's record of
// it: zero where the file has none of it.
struct FileShape {
    std::uint64_t width = 0; // pixels: an image's, or each frame's of a video
    std::uint64_t height = 0;
    std::uint64_t samples = 0; // a sound: its samples, sampleRate a second
    int sampleRate = 0;
    std::uint64_t frames = 0; // a video: its frames, fps a second
    int fps = 0;

    bool empty() const noexcept { return width == 0 && sampleRate == 0 && fps == 0; }
};

// How a document is encrypted, where it is.
struct Encryption {
    std::string method;   // "aes256" ...; empty: each file's type its own default (see EncryptionMethodOf)
    std::string password; // UTF-8; written nowhere in the clear; empty: not encrypted
    // The seed its salts and IVs are drawn from when the files must come out the same on every run
    // (SOURCE_DATE_EPOCH set); else they are random.
    std::optional<std::uint64_t> saltSeed;
    // The password left out where the encryption is only told of (the entries of a manifest).
    bool withheld = false;

    // Encrypted: with a password, or one withheld.
    explicit operator bool() const noexcept { return !password.empty() || withheld; }
    void withholdPassword() {
        withheld = bool(*this);
        password.clear();
    }
};

struct ConvertOptions {
    // Dots per inch of the canvas a PDF page is drawn on (the screen's, in the window).
    int pdfDpi = 96;
    // Pixels of each row of an image; 0 makes the image about square.
    std::uint64_t imageWidth = 0;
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
    // Where the writer of an image, a sound or a video tells the shape of what it wrote (for the run's
    // record of the file); null where nobody asks.
    FileShape* fileShape = nullptr;
    Encryption encryption;

    // Whether the document is written in the exact-size layout.
    bool exact() const noexcept { return exactLayout || exactSize.has_value(); }
};

// Called now and then while a conversion reads its text: the bytes read so far and the text's
// size. A converter that reads the text more than once starts again from 0 on each pass.
using ConversionProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

} // namespace padwright
