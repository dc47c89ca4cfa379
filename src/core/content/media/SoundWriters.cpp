// The sound types, each encoded by its format's library from the text's bytes as 8-bit samples.
#include "MediaBytes.h"
#include "MediaWriters.h"
#include "content/LineSource.h"
#include "content/Padding.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <algorithm>
#include <array>
#include <exception>
#include <lame/lame.h>
#include <memory>
#include <ogg/ogg.h>
#include <opus/opusenc.h>
#include <vector>
#include <vorbis/vorbisenc.h>

namespace padwright {

namespace {

// Samples taken from the text at a time.
constexpr std::size_t kChunk = 64 * 1024;

// Writes n zero bytes.
void WriteZeros(MediaSink& sink, std::uint64_t n) {
    static const std::array<char, 64 * 1024> zeros{};
    for (; n > 0;) {
        const std::size_t k = std::size_t(std::min<std::uint64_t>(n, zeros.size()));
        sink.write(zeros.data(), k);
        n -= k;
    }
}

// Hands the next samples of the text, as many as asked for in all, to fn in chunks.
template <typename Fn> void ForEachChunk(MediaBytes& bytes, std::uint64_t samples, Fn&& fn) {
    std::vector<std::uint8_t> chunk(kChunk);
    for (std::uint64_t done = 0; done < samples;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(kChunk, samples - done));
        bytes.read(chunk.data(), n);
        fn(chunk.data(), n);
        done += n;
    }
}

// Tells the run the sound's samples and their rate, once it is written.
void TellShape(const ConversionContext& context, std::uint64_t samples) {
    if (FileShape* shape = context.options.fileShape) {
        shape->samples = samples;
        shape->sampleRate = context.options.sampleRate;
    }
}

// The padding as it is asked for: what brings the document to the size.
std::uint64_t PlainPadding(std::uint64_t natural, std::uint64_t exactSize, std::uint64_t least, std::uint64_t most,
                           std::uint64_t granule = 1) {
    const std::uint64_t padding = PaddingFor(natural, exactSize, most);
    if (padding != 0 && (padding < least || padding % granule != 0))
        throw Error::cannotPad(natural, exactSize);
    return padding;
}

// --- WAV: RIFF, a fmt chunk of 8-bit mono PCM, a JUNK chunk where padded, the data chunk.

constexpr std::uint64_t kWavHeader = 44;
constexpr std::uint64_t kRiffMost = 0xFFFFFFFFu;

void EncodeWav(MediaBytes& bytes, MediaSink& sink, std::uint64_t padding, int rate) {
    const std::uint64_t n = bytes.size();
    const std::uint64_t data = n + (n & 1); // a chunk of an odd size is followed by a pad byte
    const std::uint64_t riff = kWavHeader - 8 + padding + data;
    if (riff > kRiffMost)
        throw Error::formatLimit("A WAV file is at most 4 GiB long: its sizes are 32-bit numbers, and the " +
                                 Thousands(n) + " samples of the text make it " + Thousands(riff + 8) + " bytes.");
    std::string head = "RIFF";
    PutLittle(head, riff, 4);
    head += "WAVEfmt ";
    PutLittle(head, 16, 4);
    PutLittle(head, 1, 2); // PCM
    PutLittle(head, 1, 2); // mono
    PutLittle(head, std::uint32_t(rate), 4);
    PutLittle(head, std::uint32_t(rate), 4); // bytes a second
    PutLittle(head, 1, 2);                   // bytes a sample
    PutLittle(head, 8, 2);                   // bits a sample
    if (padding > 0) {
        head += "JUNK";
        PutLittle(head, padding - 8, 4);
        sink.write(head);
        head.clear();
        WriteZeros(sink, padding - 8);
    }
    head += "data";
    PutLittle(head, n, 4);
    sink.write(head);
    bytes.copyTo(sink, n); // 8-bit unsigned samples: the text's bytes themselves
    if (n & 1)
        WriteZeros(sink, 1);
}

// --- FLAC: libFLAC's stream encoder at its default level, PADDING blocks after STREAMINFO.

// A PADDING block holds at most this many bytes after its 4-byte header.
constexpr std::uint64_t kFlacBlockMost = (1u << 24) - 1;

class FlacEncoder {
public:
    FlacEncoder(const ConversionContext& context, MediaSink& sink) : m_context(context), m_sink(sink) {
        m_encoder = FLAC__stream_encoder_new();
        if (!m_encoder)
            throw EncoderFailure(context, "FLAC", "out of memory");
    }
    FlacEncoder(const FlacEncoder&) = delete;
    FlacEncoder& operator=(const FlacEncoder&) = delete;
    ~FlacEncoder() {
        FLAC__stream_encoder_delete(m_encoder);
        for (FLAC__StreamMetadata* block : m_padding)
            FLAC__metadata_object_delete(block);
    }

    void encode(MediaBytes& bytes, std::uint64_t padding) {
        const std::uint64_t n = bytes.size();
        FLAC__stream_encoder_set_channels(m_encoder, 1);
        FLAC__stream_encoder_set_bits_per_sample(m_encoder, 8);
        FLAC__stream_encoder_set_sample_rate(m_encoder, unsigned(m_context.options.sampleRate));
        FLAC__stream_encoder_set_total_samples_estimate(m_encoder, n);
        // Padding of p bytes: as few blocks as hold it, each a 4-byte header and its zeros.
        if (padding > 0) {
            const std::uint64_t blocks = (padding + 4 + kFlacBlockMost - 1) / (4 + kFlacBlockMost);
            std::uint64_t rest = padding - 4 * blocks;
            for (std::uint64_t i = 0; i < blocks; ++i) {
                FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
                if (!block)
                    throw EncoderFailure(m_context, "FLAC", "out of memory");
                m_padding.push_back(block);
                block->length = unsigned(std::min(rest, kFlacBlockMost));
                rest -= block->length;
            }
            FLAC__stream_encoder_set_metadata(m_encoder, m_padding.data(), unsigned(m_padding.size()));
        }
        const FLAC__StreamEncoderInitStatus init =
            FLAC__stream_encoder_init_stream(m_encoder, Write, Seek, Tell, nullptr, this);
        if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            throw EncoderFailure(m_context, "FLAC", FLAC__StreamEncoderInitStatusString[init]);
        std::vector<FLAC__int32> samples(kChunk);
        ForEachChunk(bytes, n, [&](const std::uint8_t* s, std::size_t k) {
            for (std::size_t i = 0; i < k; ++i)
                samples[i] = FLAC__int32(s[i]) - 128;
            if (!FLAC__stream_encoder_process_interleaved(m_encoder, samples.data(), unsigned(k)))
                fail();
        });
        if (!FLAC__stream_encoder_finish(m_encoder))
            fail();
    }

private:
    [[noreturn]] void fail() {
        if (m_failure)
            std::rethrow_exception(m_failure);
        throw EncoderFailure(m_context, "FLAC", FLAC__stream_encoder_get_resolved_state_string(m_encoder));
    }

    static FLAC__StreamEncoderWriteStatus Write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t n,
                                                unsigned, unsigned, void* self) {
        auto* me = static_cast<FlacEncoder*>(self);
        try {
            me->m_sink.write(buffer, n);
            return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        } catch (...) {
            me->m_failure = std::current_exception();
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
    }
    static FLAC__StreamEncoderSeekStatus Seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* self) {
        static_cast<FlacEncoder*>(self)->m_sink.seek(offset);
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }
    static FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* self) {
        *offset = static_cast<FlacEncoder*>(self)->m_sink.position();
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    const ConversionContext& m_context;
    MediaSink& m_sink;
    FLAC__StreamEncoder* m_encoder = nullptr;
    std::vector<FLAC__StreamMetadata*> m_padding;
    std::exception_ptr m_failure;
};

// --- MP3: LAME at its default settings (64 kbit/s for mono at 44,100 Hz), after an ID3v2.3 tag where padded.

// The tag's one frame, naming the program that wrote the file: a text frame of ISO-8859-1 text.
constexpr std::string_view kId3Software = "padwright";
constexpr std::uint64_t kId3Most = 10 + ((1u << 28) - 1);
constexpr std::uint64_t kMp3FramedPadding = 30;

// Where the padding leaves no room for the frame, the tag is its header and zeros alone.
std::string Id3Tag(std::uint64_t padding) {
    std::string frame;
    if (padding >= kMp3FramedPadding) {
        frame = "TSSE";
        PutBig(frame, 1 + kId3Software.size(), 4);
        frame += std::string(2, '\0'); // flags
        frame += '\0';                 // ISO-8859-1
        frame += kId3Software;
    }
    const std::uint64_t size = padding - 10; // the frame and the zeros after it
    std::string tag = "ID3";
    tag += char(3);
    tag += char(0);
    tag += char(0);
    for (int shift = 21; shift >= 0; shift -= 7) // a syncsafe number: 7 bits a byte
        tag += char((size >> shift) & 0x7F);
    return tag + frame;
}

void EncodeMp3(const ConversionContext& context, MediaBytes& bytes, MediaSink& sink, std::uint64_t padding) {
    const std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> lame(lame_init(), lame_close);
    if (!lame)
        throw EncoderFailure(context, "LAME", "out of memory");
    lame_set_num_channels(lame.get(), 1);
    lame_set_mode(lame.get(), MONO);
    lame_set_in_samplerate(lame.get(), context.options.sampleRate);
    // An Info frame first, where its bit rate has room for one: its encoder delay and padding let
    // decoders give back the samples alone.
    lame_set_bWriteVbrTag(lame.get(), 1);
    if (lame_init_params(lame.get()) < 0)
        throw EncoderFailure(context, "LAME",
                             "the settings were refused (sample rate " + std::to_string(context.options.sampleRate) +
                                 ")");
    if (padding > 0) {
        const std::string tag = Id3Tag(padding);
        sink.write(tag);
        WriteZeros(sink, padding - tag.size());
    }
    std::vector<short> pcm(kChunk);
    std::vector<unsigned char> out(kChunk + kChunk / 4 + 7200);
    const auto check = [&](int written) {
        if (written < 0)
            throw EncoderFailure(context, "LAME", "error " + std::to_string(written));
        sink.write(out.data(), std::size_t(written));
    };
    ForEachChunk(bytes, bytes.size(), [&](const std::uint8_t* s, std::size_t k) {
        for (std::size_t i = 0; i < k; ++i)
            pcm[i] = short((int(s[i]) - 128) * 256);
        check(lame_encode_buffer(lame.get(), pcm.data(), nullptr, int(k), out.data(), int(out.size())));
    });
    check(lame_encode_flush(lame.get(), out.data(), int(out.size())));
    // The Info frame, complete now, over its place held at the start.
    const std::size_t tag = lame_get_lametag_frame(lame.get(), out.data(), out.size());
    if (tag > out.size())
        throw EncoderFailure(context, "LAME", "an Info frame of " + std::to_string(tag) + " bytes");
    if (tag > 0) {
        const std::uint64_t end = sink.position();
        sink.seek(padding);
        sink.write(out.data(), tag);
        sink.seek(end);
    }
}

// --- Ogg: Vorbis (libvorbis, quality 3) and Opus (libopusenc). Padding is in the comment packet:
// zeros after its framing bit (Vorbis), a PADDING comment of spaces (Opus). The pages it takes grow by
// a lacing byte every 255 bytes, so the padding asked for is found by trial encodings of one sample.

// The most padding of a comment packet: it stays within the one page libopusenc gives it.
constexpr std::uint64_t kCommentPaddingMost = 60000;
constexpr long kOggSerial = 0x70616477; // fixed: the same settings give the same bytes

void EncodeVorbis(const ConversionContext& context, MediaBytes& bytes, std::uint64_t samples, MediaSink& sink,
                  std::uint64_t padding) {
    vorbis_info info;
    vorbis_info_init(&info);
    const std::unique_ptr<vorbis_info, void (*)(vorbis_info*)> infoGuard(&info, vorbis_info_clear);
    const int init = vorbis_encode_init_vbr(&info, 1, context.options.sampleRate, 0.3f);
    if (init != 0)
        throw EncoderFailure(context, "Vorbis",
                             "the settings were refused (sample rate " + std::to_string(context.options.sampleRate) +
                                 ", error " + std::to_string(init) + ")");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    const std::unique_ptr<vorbis_comment, void (*)(vorbis_comment*)> commentGuard(&comment, vorbis_comment_clear);
    vorbis_comment_add_tag(&comment, "ENCODER", "padwright");
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    const std::unique_ptr<vorbis_dsp_state, void (*)(vorbis_dsp_state*)> dspGuard(&dsp, vorbis_dsp_clear);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    const std::unique_ptr<vorbis_block, int (*)(vorbis_block*)> blockGuard(&block, vorbis_block_clear);
    ogg_stream_state stream;
    ogg_stream_init(&stream, int(kOggSerial));
    const std::unique_ptr<ogg_stream_state, int (*)(ogg_stream_state*)> streamGuard(&stream, ogg_stream_clear);

    ogg_page page;
    const auto writePage = [&] {
        sink.write(page.header, std::size_t(page.header_len));
        sink.write(page.body, std::size_t(page.body_len));
    };
    ogg_packet head, tags, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &head, &tags, &codebooks);
    // Readers stop at the comment packet's framing bit: zeros after it are padding.
    if (tags.bytes <= 0 || padding > kCommentPaddingMost)
        throw EncoderFailure(context, "Vorbis", "no comment packet of that size");
    std::vector<unsigned char> padded(std::size_t(tags.bytes) + std::size_t(padding), 0);
    std::copy(tags.packet, tags.packet + tags.bytes, padded.begin());
    tags.packet = padded.data();
    tags.bytes = long(padded.size());
    ogg_stream_packetin(&stream, &head);
    while (ogg_stream_flush(&stream, &page))
        writePage();
    ogg_stream_packetin(&stream, &tags);
    ogg_stream_packetin(&stream, &codebooks);
    while (ogg_stream_flush(&stream, &page))
        writePage();

    const auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                    writePage();
            }
        }
    };
    ForEachChunk(bytes, samples, [&](const std::uint8_t* s, std::size_t k) {
        float** buffer = vorbis_analysis_buffer(&dsp, int(k));
        for (std::size_t i = 0; i < k; ++i)
            buffer[0][i] = float(int(s[i]) - 128) / 128.0f;
        vorbis_analysis_wrote(&dsp, int(k));
        drain();
    });
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page))
        writePage();
}

struct OpusOutput {
    MediaSink* sink;
    std::exception_ptr failure;
};

void EncodeOpus(const ConversionContext& context, MediaBytes& bytes, std::uint64_t samples, MediaSink& sink,
                std::uint64_t padding) {
    OpusOutput output{&sink, {}};
    OpusEncCallbacks callbacks{[](void* user, const unsigned char* data, opus_int32 n) {
                                   auto* out = static_cast<OpusOutput*>(user);
                                   try {
                                       out->sink->write(data, std::size_t(n));
                                       return 0;
                                   } catch (...) {
                                       out->failure = std::current_exception();
                                       return 1;
                                   }
                               },
                               [](void*) { return 0; }};
    const std::unique_ptr<OggOpusComments, void (*)(OggOpusComments*)> comments(ope_comments_create(),
                                                                                ope_comments_destroy);
    if (!comments)
        throw EncoderFailure(context, "Opus", "out of memory");
    // libopusenc pads its comment packet in steps of 255 bytes: a PADDING comment of spaces pads to the byte.
    if (padding > 0 &&
        ope_comments_add(comments.get(), "PADDING", std::string(std::size_t(padding), ' ').c_str()) != OPE_OK)
        throw EncoderFailure(context, "Opus", "the padding comment was refused");
    int error = OPE_OK;
    const std::unique_ptr<OggOpusEnc, void (*)(OggOpusEnc*)> encoder(
        ope_encoder_create_callbacks(&callbacks, &output, comments.get(), context.options.sampleRate, 1, 0, &error),
        ope_encoder_destroy);
    if (!encoder)
        throw EncoderFailure(context, "Opus", ope_strerror(error));
    const auto check = [&](int result) {
        if (output.failure)
            std::rethrow_exception(output.failure);
        if (result != OPE_OK)
            throw EncoderFailure(context, "Opus", ope_strerror(result));
    };
    check(ope_encoder_ctl(encoder.get(), OPE_SET_SERIALNO(int(kOggSerial))));
    check(ope_encoder_ctl(encoder.get(), OPE_SET_COMMENT_PADDING(0)));
    // Packets of 60 ms: libopusenc calls libopus's control function around every packet, and each call
    // walks the encoder's state (slow where reading the CPU's features traps to a hypervisor); longer
    // packets take a third of those calls.
    check(ope_encoder_ctl(encoder.get(), OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_60_MS)));
    std::vector<opus_int16> pcm(kChunk);
    ForEachChunk(bytes, samples, [&](const std::uint8_t* s, std::size_t k) {
        for (std::size_t i = 0; i < k; ++i)
            pcm[i] = opus_int16((int(s[i]) - 128) * 256);
        check(ope_encoder_write(encoder.get(), pcm.data(), int(k)));
    });
    // libopusenc drains a stream it was given no samples for from memory it never set, and may abort
    // the process: an empty text is a stream of one silent sample.
    if (samples == 0) {
        const opus_int16 silence = 0;
        check(ope_encoder_write(encoder.get(), &silence, 1));
    }
    check(ope_encoder_drain(encoder.get()));
}

using OggEncode = void (*)(const ConversionContext&, MediaBytes&, std::uint64_t, MediaSink&, std::uint64_t);

// The comment padding that brings an Ogg document of `natural` bytes to exactSize: the header pages
// alone grow with it, so encodings of one sample tell how much.
std::uint64_t OggPadding(OggEncode encode, const ConversionContext& context, MediaBytes& bytes, std::uint64_t natural,
                         std::uint64_t exactSize) {
    const auto growth = [&](std::uint64_t padding) {
        const auto empty = [&](std::uint64_t p) {
            MediaSink counter(nullptr);
            bytes.rewind();
            encode(context, bytes, 1, counter, p);
            return counter.size();
        };
        return empty(padding) - empty(0);
    };
    const std::uint64_t room = PaddingFor(natural, exactSize, kCommentPaddingMost + 1024);
    // The least padding whose growth reaches the room: it grows by at least a byte a byte.
    std::uint64_t lo = 0, hi = std::min(room, kCommentPaddingMost);
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (growth(mid) < room)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (growth(lo) != room)
        throw Error::cannotPad(natural, exactSize);
    return lo;
}

void ConvertOgg(LineSource& lines, ConversionContext& context, OggEncode encode) {
    MediaBytes* current = nullptr;
    WriteMedia(
        lines, context,
        [&](MediaBytes& bytes, MediaSink& sink, std::uint64_t padding) {
            current = &bytes;
            encode(context, bytes, bytes.size(), sink, padding);
        },
        [&](std::uint64_t natural, std::uint64_t exactSize) {
            return OggPadding(encode, context, *current, natural, exactSize);
        });
    TellShape(context, lines.textSize());
}

} // namespace

void ConvertToWAV(LineSource& lines, ConversionContext& context) {
    const std::uint64_t n = lines.textSize();
    WriteMedia(
        lines, context,
        [&](MediaBytes& bytes, MediaSink& sink, std::uint64_t padding) {
            EncodeWav(bytes, sink, padding, context.options.sampleRate);
        },
        [](std::uint64_t natural, std::uint64_t exactSize) {
            // Chunks are whole 16-bit words: a WAV file's size is even.
            return PlainPadding(natural, exactSize, kWavLeastPadding, kRiffMost, 2);
        },
        kWavHeader + n + (n & 1));
    TellShape(context, n);
}

void ConvertToFLAC(LineSource& lines, ConversionContext& context) {
    WriteMedia(
        lines, context,
        [&](MediaBytes& bytes, MediaSink& sink, std::uint64_t padding) {
            FlacEncoder(context, sink).encode(bytes, padding);
        },
        [](std::uint64_t natural, std::uint64_t exactSize) {
            return PlainPadding(natural, exactSize, kFlacLeastPadding, UINT64_MAX);
        });
    TellShape(context, lines.textSize());
}

void ConvertToMP3(LineSource& lines, ConversionContext& context) {
    WriteMedia(
        lines, context,
        [&](MediaBytes& bytes, MediaSink& sink, std::uint64_t padding) { EncodeMp3(context, bytes, sink, padding); },
        [](std::uint64_t natural, std::uint64_t exactSize) {
            return PlainPadding(natural, exactSize, kMp3LeastPadding, kId3Most);
        });
    TellShape(context, lines.textSize());
}

void ConvertToOGG(LineSource& lines, ConversionContext& context) {
    ConvertOgg(lines, context, EncodeVorbis);
}

void ConvertToOPUS(LineSource& lines, ConversionContext& context) {
    ConvertOgg(lines, context, EncodeOpus);
}

} // namespace padwright
