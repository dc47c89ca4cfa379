#pragma once

#include "content/ConversionContext.h"

#include <cstdint>

namespace padwright {

class LineSource;

// The sound types: the text's bytes are the samples, 8-bit unsigned, mono, at
// context.options.sampleRate. .wav (RIFF PCM) and .flac decode back to the text's bytes exactly;
// .mp3, .ogg (Vorbis) and .opus encode them at their library's default quality.
// Padding for an exact size: a JUNK chunk (WAV), PADDING metadata blocks (FLAC), the padding of an
// ID3v2 tag (MP3), the padding of the comment packet (Ogg Vorbis, Opus).
void ConvertToWAV(LineSource& lines, ConversionContext& context);
void ConvertToFLAC(LineSource& lines, ConversionContext& context);
void ConvertToMP3(LineSource& lines, ConversionContext& context);
void ConvertToOGG(LineSource& lines, ConversionContext& context);
void ConvertToOPUS(LineSource& lines, ConversionContext& context);

// The least padding each takes: an empty JUNK chunk, a PADDING block's header, an ID3v2 tag's header.
inline constexpr std::uint64_t kWavLeastPadding = 8;
inline constexpr std::uint64_t kFlacLeastPadding = 4;
inline constexpr std::uint64_t kMp3LeastPadding = 10;

} // namespace padwright
