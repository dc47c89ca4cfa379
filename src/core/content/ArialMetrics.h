#pragma once

// Metrics of the text font, in thousandths of an em. Arial is not shipped with the program and
// not embedded; readers substitute it, and these figures describe its shapes. They were read
// once from Liberation Sans Regular 2.x (LiberationSans-Regular.ttf, 2048 units per em), which
// is metric-compatible with Arial: advance widths from hmtx through the cmap, rounded, for the
// Windows-1252 codes 32 to 255 (codes without a character get the .notdef width); ascent and
// descent from hhea, cap height from OS/2, the box from head.

#include <array>

namespace padwright::arial {

inline constexpr int kFirstChar = 32;
inline constexpr int kLastChar = 255;
inline constexpr int kMissingWidth = 365;
inline constexpr int kAscent = 905; // 1854 / 2048 em
inline constexpr double kAscentEm = 1854.0 / 2048.0;
inline constexpr int kDescent = -212;
inline constexpr int kCapHeight = 688;
inline constexpr std::array<int, 4> kFontBox = {-203, -303, 1050, 910};

inline constexpr std::array<int, kLastChar - kFirstChar + 1> kWidths = {
    278,  278, 355, 556,  556, 889, 667, 191, 333, 333, 389, 584,  278, 333, 278,  278, 556,  556,  556, 556,  556,
    556,  556, 556, 556,  556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722,  722, 667,  611,  778, 722,  278,
    500,  667, 556, 833,  722, 778, 667, 778, 722, 667, 611, 722,  667, 944, 667,  667, 611,  278,  278, 278,  469,
    556,  333, 556, 556,  500, 556, 556, 278, 556, 556, 222, 222,  500, 222, 833,  556, 556,  556,  556, 333,  500,
    278,  556, 500, 722,  500, 500, 500, 334, 260, 334, 584, 365,  556, 365, 222,  556, 333,  1000, 556, 556,  333,
    1000, 667, 333, 1000, 365, 611, 365, 365, 222, 222, 333, 333,  350, 556, 1000, 333, 1000, 500,  333, 944,  365,
    500,  667, 278, 333,  556, 556, 556, 556, 260, 556, 333, 737,  370, 556, 584,  333, 737,  552,  400, 549,  333,
    333,  333, 576, 537,  278, 333, 333, 365, 556, 834, 834, 834,  611, 667, 667,  667, 667,  667,  667, 1000, 722,
    667,  667, 667, 667,  278, 278, 278, 278, 722, 722, 778, 778,  778, 778, 778,  584, 778,  722,  722, 722,  722,
    667,  667, 611, 556,  556, 556, 556, 556, 556, 889, 500, 556,  556, 556, 556,  278, 278,  278,  278, 556,  556,
    556,  556, 556, 556,  556, 549, 611, 556, 556, 556, 556, 500,  556, 500,
};

} // namespace padwright::arial
