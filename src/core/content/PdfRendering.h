#pragma once

#include "ConversionContext.h"

#include <filesystem>

namespace padwright {

class LineSource;

// Replaces the plain file at path by a PDF document that shows its lines, in Arial 10 point, on
// as many A4 pages as they need, laid out as on a screen canvas of options.pdfDpi dots per inch.
// Lines are neither wrapped nor cut: a long one runs off the page.
void ConvertToPDF(LineSource& lines, ConversionContext& context);

// Where those pages put their lines, in points, at dpi dots per inch: how many lines a page holds,
// the top left corner of the first line's character cell, the step from a line to the next and
// the size of the font, and the page's own size. The slides of a presentation take the lines of a
// page each.
struct PageLines {
    int perPage;
    double width;
    double height;
    double left;
    double top;
    double step;
    double fontSize;
};
PageLines PdfPageLines(int dpi);

} // namespace padwright
