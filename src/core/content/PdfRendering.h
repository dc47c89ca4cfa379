#pragma once

#include "ConversionContext.h"

#include <filesystem>

namespace padwright {

class LineSource;

// Replaces the plain file at path by a PDF document that shows its lines, in Arial 10 point, on
// as many A4 pages as they need, laid out as on a screen canvas of options.pdfDpi dots per inch.
// Lines are neither wrapped nor cut: a long one runs off the page.
void ConvertToPDF(LineSource& lines, ConversionContext& context);

} // namespace padwright
