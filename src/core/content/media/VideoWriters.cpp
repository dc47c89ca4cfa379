// The video types: the text's bytes are the gray pixels of the frames, encoded by libavcodec
// (libx264, libvpx) and put in their container by libavformat.
#include "AvFunctions.h"
#include "MediaBytes.h"
#include "MediaWriters.h"
#include "content/LineSource.h"
#include "content/Padding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace padwright {

namespace {

// Threads of one encoder: fixed, so that the same settings give the same bytes on every machine;
// a batch keeps the cores busy with files side by side.
constexpr int kEncoderThreads = 4;

struct Container {
    const char* muxer;
    const char* encoder;
    const char* library; // named in its errors
    bool ebml;           // Matroska and WebM: padded by a Void element, else by a free box
};

Container ContainerOf(VideoKind kind) {
    switch (kind) {
    case VideoKind::Mp4:
        return {"mp4", "libx264", "H.264 (libx264)", false};
    case VideoKind::Mov:
        return {"mov", "libx264", "H.264 (libx264)", false};
    case VideoKind::Mkv:
        return {"matroska", "libx264", "H.264 (libx264)", true};
    case VideoKind::Webm:
        return {"webm", "libvpx-vp9", "VP9 (libvpx)", true};
    }
    return {};
}

std::string AvReason(int error) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    Av().av_strerror(error, text.data(), text.size());
    return text.data();
}

// The processor features libx264 is to use: its own choice, less AVX-512, whose code in libx264 reads
// memory it has not written (the same frames come out differently from one encoding to the next).
// Empty where the processor has no AVX-512: libx264 then chooses as it does by itself.
std::string X264Features(const AvFunctions& av) {
    const int cpu = av.av_get_cpu_flags();
    if (!(cpu & AV_CPU_FLAG_AVX512))
        return {};
    // libx264's names, each taking in the features it builds on.
    constexpr std::pair<int, const char*> kNames[] = {{AV_CPU_FLAG_MMXEXT, "MMX2"}, {AV_CPU_FLAG_SSE2, "SSE2Fast"},
                                                      {AV_CPU_FLAG_SSE3, "SSE3"},   {AV_CPU_FLAG_SSSE3, "SSSE3"},
                                                      {AV_CPU_FLAG_SSE4, "SSE4"},   {AV_CPU_FLAG_SSE42, "SSE4.2"},
                                                      {AV_CPU_FLAG_AVX, "AVX"},     {AV_CPU_FLAG_FMA3, "FMA3"},
                                                      {AV_CPU_FLAG_BMI2, "BMI2"},   {AV_CPU_FLAG_AVX2, "AVX2"}};
    std::string names;
    for (const auto& [flag, name] : kNames)
        if (cpu & flag)
            names += (names.empty() ? "asm=" : ",") + std::string(name);
    return names;
}

// The byte stream libavformat writes into: the sink, with the file's first bytes kept to patch the
// Matroska segment's size.
struct AvOutput {
    MediaSink* sink;
    std::exception_ptr failure;
    std::array<std::uint8_t, 64> head{};

    static int Write(void* self, std::uint8_t* data, int n) { // not const before FFmpeg 6
        auto* me = static_cast<AvOutput*>(self);
        try {
            const std::uint64_t at = me->sink->position();
            for (int i = 0; i < n && at + std::uint64_t(i) < me->head.size(); ++i)
                me->head[std::size_t(at) + std::size_t(i)] = data[i];
            me->sink->write(data, std::size_t(n));
            return n;
        } catch (...) {
            me->failure = std::current_exception();
            return AVERROR(EIO);
        }
    }
    static std::int64_t Seek(void* self, std::int64_t offset, int whence) {
        auto* me = static_cast<AvOutput*>(self);
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += std::int64_t(me->sink->position());
            break;
        case SEEK_END:
            offset += std::int64_t(me->sink->size());
            break;
        case AVSEEK_SIZE:
            return std::int64_t(me->sink->size());
        default:
            return AVERROR(EINVAL);
        }
        if (offset < 0)
            return AVERROR(EINVAL);
        me->sink->seek(std::uint64_t(offset));
        return offset;
    }
};

// The length of the EBML number at p and its value.
std::pair<int, std::uint64_t> EbmlNumber(const std::uint8_t* p) {
    int length = 1;
    while (length <= 8 && !(p[0] & (0x80 >> (length - 1))))
        ++length;
    std::uint64_t value = p[0] & (0xFF >> length);
    for (int i = 1; i < length; ++i)
        value = value << 8 | p[i];
    return {length, value};
}

std::string EbmlSize(std::uint64_t value, int length) {
    std::string out;
    for (int i = length - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
    out[0] = char(std::uint8_t(out[0]) | (0x80 >> (length - 1)));
    return out;
}

// The frames that hold a text of n bytes: at least one, the last continuing the filler.
std::uint64_t FramesOf(const ConvertOptions& o, std::uint64_t n) {
    const std::uint64_t pixels = std::uint64_t(o.frameWidth) * std::uint64_t(o.frameHeight);
    return std::max<std::uint64_t>(1, (n + pixels - 1) / pixels);
}

class VideoEncoder {
public:
    VideoEncoder(const ConversionContext& context, VideoKind kind, MediaSink& sink)
        : m_context(context), m_container(ContainerOf(kind)), m_output{&sink, {}, {}} {}
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    ~VideoEncoder() {
        m_av.av_frame_free(&m_frame);
        m_av.av_packet_free(&m_packet);
        m_av.avcodec_free_context(&m_codec);
        if (m_format)
            m_av.avformat_free_context(m_format);
        if (m_io) {
            m_av.av_freep(&m_io->buffer);
            m_av.avio_context_free(&m_io);
        }
    }

    // The document, padded by what paddingFor asks for the size it came to.
    void encode(MediaBytes& bytes, const PaddingAtEnd& paddingFor) {
        const ConvertOptions& o = m_context.options;
        open();
        const std::uint64_t frames = FramesOf(o, bytes.size());
        for (std::uint64_t i = 0; i < frames; ++i) {
            check(m_av.av_frame_make_writable(m_frame));
            for (int y = 0; y < o.frameHeight; ++y)
                bytes.read(m_frame->data[0] + std::ptrdiff_t(y) * m_frame->linesize[0], std::size_t(o.frameWidth));
            for (int plane = 1; plane <= 2; ++plane)
                for (int y = 0; y < o.frameHeight / 2; ++y)
                    std::memset(m_frame->data[plane] + std::ptrdiff_t(y) * m_frame->linesize[plane], 128,
                                std::size_t(o.frameWidth / 2));
            m_frame->pts = std::int64_t(i);
            check(m_av.avcodec_send_frame(m_codec, m_frame));
            drain();
        }
        check(m_av.avcodec_send_frame(m_codec, nullptr));
        drain();
        check(m_av.av_write_trailer(m_format));
        m_av.avio_flush(m_io);
        if (m_output.failure)
            std::rethrow_exception(m_output.failure);
        if (const std::uint64_t padding = paddingFor(m_output.sink->size()); padding > 0)
            pad(padding);
    }

private:
    void open() {
        const ConvertOptions& o = m_context.options;
        check(m_av.avformat_alloc_output_context2(&m_format, nullptr, m_container.muxer, nullptr));
        constexpr int kBuffer = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(m_av.av_malloc(kBuffer));
        if (!buffer)
            check(AVERROR(ENOMEM));
        m_io = m_av.avio_alloc_context(buffer, kBuffer, 1, &m_output, nullptr, AvOutput::Write, AvOutput::Seek);
        if (!m_io) {
            m_av.av_free(buffer);
            check(AVERROR(ENOMEM));
        }
        m_format->pb = m_io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

        const AVCodec* codec = m_av.avcodec_find_encoder_by_name(m_container.encoder);
        if (!codec)
            throw EncoderFailure(m_context, m_container.library, "the encoder is not in this libavcodec");
        m_codec = m_av.avcodec_alloc_context3(codec);
        if (!m_codec)
            check(AVERROR(ENOMEM));
        m_codec->width = o.frameWidth;
        m_codec->height = o.frameHeight;
        m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
        m_codec->time_base = AVRational{1, o.fps};
        m_codec->framerate = AVRational{o.fps, 1};
        m_codec->thread_count = kEncoderThreads;
        m_codec->flags |= AV_CODEC_FLAG_BITEXACT;
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (std::strcmp(m_container.encoder, "libvpx-vp9") == 0) {
            // libvpx's own default (cpu-used 1) takes minutes for seconds of video; 4 with row threads is
            // its usual speed for files made to be uploaded.
            m_av.av_opt_set_int(m_codec->priv_data, "cpu-used", 4, 0);
            m_av.av_opt_set_int(m_codec->priv_data, "row-mt", 1, 0);
        } else if (const std::string features = X264Features(m_av); !features.empty()) {
            m_av.av_opt_set(m_codec->priv_data, "x264-params", features.c_str(), 0);
        }
        check(m_av.avcodec_open2(m_codec, codec, nullptr));
        AVStream* stream = m_av.avformat_new_stream(m_format, nullptr);
        if (!stream)
            check(AVERROR(ENOMEM));
        stream->time_base = m_codec->time_base;
        check(m_av.avcodec_parameters_from_context(stream->codecpar, m_codec));
        m_stream = stream;
        check(m_av.avformat_write_header(m_format, nullptr));

        m_frame = m_av.av_frame_alloc();
        m_packet = m_av.av_packet_alloc();
        if (!m_frame || !m_packet)
            check(AVERROR(ENOMEM));
        m_frame->format = m_codec->pix_fmt;
        m_frame->width = o.frameWidth;
        m_frame->height = o.frameHeight;
        check(m_av.av_frame_get_buffer(m_frame, 0));
    }

    void drain() {
        for (;;) {
            const int got = m_av.avcodec_receive_packet(m_codec, m_packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            check(got);
            m_packet->duration = 1; // a frame: the last one's end is the video's
            m_av.av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            check(m_av.av_interleaved_write_frame(m_format, m_packet));
        }
    }

    // Padding after the container's end: a free box (MP4, MOV), or a Void element that the segment's
    // size is widened to hold (Matroska, WebM).
    void pad(std::uint64_t padding) {
        MediaSink& sink = *m_output.sink;
        const std::uint64_t end = sink.size();
        sink.seek(end);
        std::string head;
        if (!m_container.ebml) {
            PutBig(head, padding, 4);
            head += "free";
        } else {
            // The EBML header, then the segment's id and size.
            const auto [idLength, headerSize] = EbmlNumber(m_output.head.data() + 4);
            const std::size_t segment = 4 + std::size_t(idLength) + std::size_t(headerSize);
            if (segment + 12 > m_output.head.size())
                throw EncoderFailure(m_context, "Matroska", "no segment where one was expected");
            const auto [sizeLength, segmentSize] = EbmlNumber(m_output.head.data() + segment + 4);
            const int voidLength = padding >= 9 ? 8 : 1;
            head = char(0xEC) + EbmlSize(padding - 1 - std::uint64_t(voidLength), voidLength);
            sink.seek(segment + 4);
            sink.write(EbmlSize(segmentSize + padding, sizeLength));
            sink.seek(end);
        }
        sink.write(head);
        static const std::array<char, 64 * 1024> zeros{};
        for (std::uint64_t n = padding - head.size(); n > 0;) {
            const std::size_t k = std::size_t(std::min<std::uint64_t>(n, zeros.size()));
            sink.write(zeros.data(), k);
            n -= k;
        }
    }

    void check(int result) {
        if (m_output.failure)
            std::rethrow_exception(m_output.failure);
        if (result < 0)
            throw EncoderFailure(m_context, m_container.library, AvReason(result));
    }

    const AvFunctions& m_av = Av();
    const ConversionContext& m_context;
    Container m_container;
    AvOutput m_output;
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

} // namespace

void ConvertToVideo(LineSource& lines, ConversionContext& context, VideoKind kind) {
    const bool ebml = ContainerOf(kind).ebml;
    WriteMedia(lines, context,
               MediaEncoderPaddedAtEnd([&](MediaBytes& bytes, MediaSink& sink, const PaddingAtEnd& paddingFor) {
                   VideoEncoder(context, kind, sink).encode(bytes, paddingFor);
               }),
               [&](std::uint64_t natural, std::uint64_t exactSize) {
                   const std::uint64_t padding = PaddingFor(natural, exactSize, ebml ? (1ull << 56) : 0xFFFFFFFFu);
                   if (padding != 0 && padding < (ebml ? kMatroskaLeastPadding : kMp4LeastPadding))
                       throw Error::cannotPad(natural, exactSize);
                   return padding;
               });
    if (FileShape* shape = context.options.fileShape) {
        shape->width = std::uint64_t(context.options.frameWidth);
        shape->height = std::uint64_t(context.options.frameHeight);
        shape->frames = FramesOf(context.options, lines.textSize());
        shape->fps = context.options.fps;
    }
}

} // namespace padwright
