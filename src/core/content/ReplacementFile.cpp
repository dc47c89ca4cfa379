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
        std::optional<platform::File> file;
        try {
            file = platform::File::tryCreateNew(m_temp);
        } catch (const Error& e) {
            if (e.path() != m_temp)
                throw;
            throw underTargetName(e);
        }
        if (file) {
            file->reportAs(m_target);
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

void ReplacementFile::Replace(const std::filesystem::path& target, const std::function<void(BufferedWriter&)>& write) {
    ReplacementFile file(target);
    write(file.writer());
    file.commit();
}

Error ReplacementFile::underTargetName(const Error& e) const {
    std::string message = e.what();
    const std::string temp = m_temp.string();
    if (const std::size_t at = message.find(temp); at != std::string::npos)
        message.replace(at, temp.size(), m_target.string());
    return Error(message, m_target, e.reason());
}

} // namespace padwright
