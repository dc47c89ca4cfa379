/*
 * Declares the table through which FFmpeg is called, so that its functions can be found at run
 * time and not by the linker. One macro list of library and function pairs drives both the members
 * declared here and the code that loads them, which keeps the two in step. The FFmpeg headers
 * supply the types, the constants and the major versions from which the library file names are
 * formed. Callers take the table from Av() and call through its members. To call another function,
 * add its line to the list under the library that exports it.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace padwright {

// The functions of libavutil, libavcodec and libavformat that the video writers call, each with the
// library it comes from.
#define PADWRIGHT_AV_FUNCTIONS(X)                                                                                      \
    X(avutil, av_strerror)                                                                                             \
    X(avutil, av_malloc)                                                                                               \
    X(avutil, av_free)                                                                                                 \
    X(avutil, av_freep)                                                                                                \
    X(avutil, av_log_set_level)                                                                                        \
    X(avutil, av_opt_set)                                                                                              \
    X(avutil, av_opt_set_int)                                                                                          \
    X(avutil, av_get_cpu_flags)                                                                                        \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_frame_get_buffer)                                                                                     \
    X(avutil, av_frame_make_writable)                                                                                  \
    X(avcodec, avcodec_find_encoder_by_name)                                                                           \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_parameters_from_context)                                                                        \
    X(avcodec, avcodec_send_frame)                                                                                     \
    X(avcodec, avcodec_receive_packet)                                                                                 \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_rescale_ts)                                                                                   \
    X(avformat, avformat_alloc_output_context2)                                                                        \
    X(avformat, avformat_free_context)                                                                                 \
    X(avformat, avformat_new_stream)                                                                                   \
    X(avformat, avformat_write_header)                                                                                 \
    X(avformat, av_interleaved_write_frame)                                                                            \
    X(avformat, av_write_trailer)                                                                                      \
    X(avformat, avio_alloc_context)                                                                                    \
    X(avformat, avio_context_free)                                                                                     \
    X(avformat, avio_flush)

// A table constructed directly holds null pointers. The one Av() returns has had each entry of the
// list loaded, so calls go through that one.
struct AvFunctions {
// The pointer type comes from FFmpeg's own declaration, so a changed signature shows up when
// callers are compiled. X(avutil, av_free), for example, becomes a member av_free of type
// decltype(&::av_free). The leading :: picks the global function, as the member has the same name.
// Nothing inside decltype is evaluated, so naming the function here does not make the linker look
// for it. The library argument plays no part in the declaration; the loader uses it.
#define PADWRIGHT_AV_POINTER(library, name) decltype(&::name) name = nullptr;
    // Gives one member for each entry, in list order. The helper macro is dropped afterwards, but
    // the list macro has to stay defined, because the loader expands it again.
    PADWRIGHT_AV_FUNCTIONS(PADWRIGHT_AV_POINTER)
#undef PADWRIGHT_AV_POINTER
};

// The functions, from the libraries of the versions these headers are of, loaded on the first call
// (quiet: their reports do not go to standard error). Throws Error where a library or a function
// cannot be loaded, and tries again on the next call.
const AvFunctions& Av();

} // namespace padwright
