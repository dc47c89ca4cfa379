// The README's C++ example: a PDF of exactly 10 MB, then the bytes of a ZIP held in memory.
#include <fstream>
#include <iostream>
#include <padwright.hpp>
#include <string>

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "out";
    try {
        pw::Run run;
        const auto files = run.folder(folder).name("report.pdf").size("10MB").exact().line("Hello World!").make();
        std::cout << files.at(0).path.string() << " " << files.at(0).size << "\n";

        const std::string zip = pw::Run().size("1MB").generate("x.zip");
        std::cout << "x.zip " << zip.size() << "\n";
        std::ofstream(folder + "/memory.zip", std::ios::binary) << zip;
    } catch (const pw::Error& e) {
        std::cerr << "padwright: " << e.what() << " (" << e.code() << ")\n";
        return 1;
    }
}
