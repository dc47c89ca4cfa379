// Converts one plain file in place, as a generation run does after writing it, and prints the
// seconds the conversion took: the converter alone, without writing the plain text.
//   build/bin/bench-convert FILE.{zip,json,rtf,...}
#include "Error.h"
#include "formats/FormatTable.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-convert FILE\n");
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        padwright::ConvertIfAsked(argv[1], padwright::ConversionSwitches{}, padwright::ConvertOptions{});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.3f\n", took.count());
    } catch (const padwright::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
