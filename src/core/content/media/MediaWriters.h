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

// The video types: the text's bytes are the gray pixels of frames of frameWidth x frameHeight at fps
// frames a second (context.options), the last frame continuing the filler; no sound. .mp4, .mov and
// .mkv are H.264 (libx264), .webm VP9 (libvpx). Padding for an exact size: a free box after the
// movie (MP4, MOV), an EBML Void element at the end of the segment (Matroska, WebM).
enum class VideoKind { Mp4, Mov, Mkv, Webm };
void ConvertToVideo(LineSource& lines, ConversionContext& context, VideoKind kind);

// The least padding: a free box's header; a Void element's id and one-byte size.
inline constexpr std::uint64_t kMp4LeastPadding = 8;
inline constexpr std::uint64_t kMatroskaLeastPadding = 2;

} // namespace padwright
