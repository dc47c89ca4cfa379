// Converts one plain file in place, as a generation run does after writing it, and prints the
// seconds the conversion took: the converter alone, without writing the plain text.
//   build/bin/bench-convert FILE.{zip,json,rtf,...}
#include "Error.h"
#include "content/Conversion.h"
#include "formats/FormatTable.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-convert FILE\n");
        return 2;
    }
    const padwright::FileFormat* format = padwright::FindFormat(argv[1]);
    if (!format) {
        std::fprintf(stderr, "%s: no type has this extension\n", argv[1]);
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        padwright::ConvertTextFile(*format, argv[1], padwright::ConvertOptions{});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.3f\n", took.count());
    } catch (const padwright::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
