#pragma once

#include <cstddef>

namespace padwright::platform {

// Where the bytes of a file go when they go to no file on the disk: standard output, memory, a
// socket. Written once, from start to end, never gone back in: a File made over one
// (File::intoStream) refuses everything but appending. write() puts down all of size bytes or
// throws an Error that says why (a reader that went away, no memory).
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const char* data, std::size_t size) = 0;
};

// The process's standard output (a pipe, a file, a terminal, /dev/null) as a sink, written with the
// system's own writes and no buffer of the C library's: it must not be written through stdout as
// well. A failure is an Error that says why: "cannot write to standard output: Broken pipe" (write
// with SIGPIPE ignored, so that a reader going away fails the write instead of ending the process).
ByteSink& StandardOutputSink();

} // namespace padwright::platform
