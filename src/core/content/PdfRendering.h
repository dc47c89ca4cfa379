#pragma once

#include "ConversionContext.h"

#include <filesystem>

namespace padwright {

class LineSource;

// An A4 page as the documents of pages draw it: a canvas of dpi dots per inch, one unit a dot
// (72 / dpi points), sizes rounded to whole units, halves up. Lines of Arial 10 point go at the
// left edge, the first at the top, one step apart, and a new page begins before a line whose top
// would lie below the bottom limit.
struct PageCanvas {
    static constexpr int kLeft = 30;
    static constexpr int kTop = 30;
    static constexpr int kLineStep = 15;
    static constexpr int kBottomMargin = 30;

    explicit PageCanvas(int dotsPerInch);

    int dpi;
    int width;      // of an A4 page
    int height;     // of an A4 page
    int charHeight; // of the 10 point text font

    double points(double units) const { return units * 72.0 / dpi; }
    int linesPerPage() const { return (height - kBottomMargin - kTop) / kLineStep + 1; }
};

// Replaces the plain file at path by a PDF document that shows its lines, in Arial 10 point, on
// as many A4 pages as they need, laid out as on a screen canvas of options.pdfDpi dots per inch.
// Lines are neither wrapped nor cut: a long one runs off the page.
void ConvertToPDF(LineSource& lines, ConversionContext& context);

} // namespace padwright
