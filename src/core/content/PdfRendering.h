#pragma once

#include "Conversion.h"

#include <filesystem>

namespace padwright {

class LineSource;

// The page as a drawing canvas: one unit is one dot of a screen of dpi dots per inch, so a unit
// is 72 / dpi points. Sizes are rounded to whole units, halves up.
struct PdfCanvas {
    int dpi = 96;
    int height = 0;     // of an A4 page
    int charHeight = 0; // of the 10 point text font

    static PdfCanvas forDpi(int dpi);
    double points(double units) const { return units * 72.0 / dpi; }
};

// Where the lines go, in canvas units: each at the left edge, the first at the top, one step
// apart, and a new page before a line whose top would lie below the bottom limit.
inline constexpr int kPdfLeft = 30;
inline constexpr int kPdfTop = 30;
inline constexpr int kPdfLineStep = 15;
inline constexpr int kPdfBottomMargin = 30;

// Replaces the plain file at path by a PDF document that shows its lines, in Arial 10 point, on
// as many A4 pages as they need. Lines are neither wrapped nor cut: a long one runs off the page.
void ConvertToPDF(LineSource& lines, const std::filesystem::path& path, const ConvertOptions& options);

} // namespace padwright
