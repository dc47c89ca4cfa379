#pragma once

#include "ConversionContext.h"

namespace padwright {

// The documents of lines packaged as ZIP archives of XML parts, each written front to back as the
// lines stream in: memory does not grow with the text. Each replaces the plain file once the
// document is complete; at options.exactSize the archive comment pads it. A line is one paragraph;
// characters that XML cannot hold follow XmlTextEscapes (XmlLines.h), with the tab and character 11
// as a tab and a line break where the format has them. Failures read "Error saving <TYPE>: " and the
// reason.

// OpenDocument 1.3 (OpenDocument.cpp): a text of one paragraph per line; a spreadsheet of line n
// in cell An of its one sheet, with the limits of the XML workbook's sheet (office/SheetLimits.h);
// a presentation of A4 slides that hold the lines of a PDF page each (PdfPageLines).
void ConvertToODT(LineSource& lines, ConversionContext& context);
void ConvertToODS(LineSource& lines, ConversionContext& context);
void ConvertToODP(LineSource& lines, ConversionContext& context);

// A PowerPoint 2007+ presentation (office/OpenXmlPresentation.cpp), its slides as the
// OpenDocument presentation's.
void ConvertToPPTX(LineSource& lines, ConversionContext& context);

// An EPUB 3 book (Epub.cpp) of chapters of XHTML, a new one every few megabytes.
void ConvertToEPUB(LineSource& lines, ConversionContext& context);

} // namespace padwright
