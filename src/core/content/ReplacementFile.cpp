#include "ReplacementFile.h"

#include "Error.h"

#include <atomic>
#include <random>

namespace padwright {
namespace {

std::filesystem::path temporaryName(const std::filesystem::path& target, unsigned attempt) {
    static std::atomic<unsigned> counter{std::random_device{}()};
    const unsigned tag = counter.fetch_add(1) * 2654435761u + attempt;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", tag);
    std::filesystem::path temp = target;
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += suffix;
    name += ".tmp";
    temp.replace_filename(name);
    return temp;
}

} // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target) : m_target(std::move(target)) {
    for (unsigned attempt = 0;; ++attempt) {
        m_temp = temporaryName(m_target, attempt);
        if (auto file = platform::File::tryCreateNew(m_temp)) {
            m_writer.emplace(std::move(*file));
            return;
        }
        if (attempt == 100)
            throw Error("Cannot create a temporary file beside \"" + m_target.string() + "\"", m_target, "");
    }
}

ReplacementFile::~ReplacementFile() {
    if (m_done)
        return;
    m_writer.reset();
    std::error_code ignored;
    std::filesystem::remove(m_temp, ignored);
}

BufferedWriter& ReplacementFile::writer() {
    return *m_writer;
}

void ReplacementFile::commit() {
    m_writer->close();
    std::error_code ec;
    std::filesystem::rename(m_temp, m_target, ec);
    if (ec)
        throw Error("Cannot replace file \"" + m_target.string() + "\". " + ec.message(), m_target, ec.message());
    m_done = true;
}

} // namespace padwright
