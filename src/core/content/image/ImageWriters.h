#pragma once

#include "ImagePixels.h"

namespace padwright {

class LineSource;
struct ConversionContext;

// The writers of the image types: each writes the text's bytes as the 8-bit gray pixels of one image
// (ImagePixels), in the exact-size layout with the type's padding, and fails past the type's limits.
void ConvertToPNG(LineSource& lines, ConversionContext& context);
void ConvertToBMP(LineSource& lines, ConversionContext& context);
void ConvertToJPEG(LineSource& lines, ConversionContext& context);
void ConvertToGIF(LineSource& lines, ConversionContext& context);
void ConvertToTIFF(LineSource& lines, ConversionContext& context);
void ConvertToWebP(LineSource& lines, ConversionContext& context);
void ConvertToICO(LineSource& lines, ConversionContext& context);
void ConvertToAVIF(LineSource& lines, ConversionContext& context);

// The PNG of the pixels into out. With padded (the exact-size layout), a text chunk after the image
// data that readers ignore, grown to end the file at padded->exactSize where that is set.
void EncodePng(ImagePixels& pixels, BufferedWriter& out, const std::filesystem::path& path,
               const ConvertOptions* padded);

} // namespace padwright
