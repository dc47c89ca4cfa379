// The sound types: the text's bytes as the 8-bit mono samples of one track, each encoded by its
// format's library (content/media/). A .wav takes the filler as it is made; the others read the text
// from its file, as it stands there.
#include "content/FileFormat.h"
#include "content/media/MediaWriters.h"

namespace padwright {

namespace {
constexpr std::string_view kWav[] = {".wav"};
constexpr std::string_view kFlac[] = {".flac"};
constexpr std::string_view kMp3[] = {".mp3"};
constexpr std::string_view kOgg[] = {".ogg"};
constexpr std::string_view kOpus[] = {".opus"};

// A JUNK chunk before the data (RIFF chunks are whole 16-bit words, the RIFF size 32 bits).
constexpr PaddingRule kWavPadding{.most = 0xFFFFFFFFu - 36, .granule = 2, .least = kWavLeastPadding};
// PADDING metadata blocks after STREAMINFO.
constexpr PaddingRule kFlacPadding{.most = UINT64_MAX, .least = kFlacLeastPadding};
// An ID3v2.3 tag before the first frame: a frame naming the program where there is room, then zeros;
// 256 MiB at most.
constexpr PaddingRule kMp3Padding{.most = 10 + ((1u << 28) - 1), .least = kMp3LeastPadding};
// In the comment packet, within its one page: 60,000 bytes at most. Zeros after its framing bit
// (Vorbis), a PADDING comment of spaces, at least its name and length (Opus).
constexpr PaddingRule kVorbisPadding{.most = 60000};
constexpr PaddingRule kOpusPadding{.most = 60000, .least = 16};
} // namespace

extern const FileFormat kWavFormat =
    AppendingOnly(FileFormat{"WAV", kWav, "audio/wav", Family::Sound, ConvertToWAV, true, kWavPadding, {}});
extern const FileFormat kFlacFormat{"FLAC", kFlac, "audio/flac", Family::Sound, ConvertToFLAC, false, kFlacPadding, {}};
extern const FileFormat kMp3Format{"MP3", kMp3, "audio/mpeg", Family::Sound, ConvertToMP3, false, kMp3Padding, {}};
extern const FileFormat kOggFormat{"OGG", kOgg, "audio/ogg", Family::Sound, ConvertToOGG, false, kVorbisPadding, {}};
extern const FileFormat kOpusFormat{"OPUS", kOpus, "audio/ogg", Family::Sound, ConvertToOPUS, false, kOpusPadding, {}};

} // namespace padwright
