#include "ReplacementFile.h"

#include "Error.h"

namespace padwright {

ReplacementFile::ReplacementFile(std::filesystem::path target) : m_target(std::move(target)) {
    std::filesystem::path folder = m_target.parent_path();
    if (folder.empty())
        folder = ".";
    m_writer.emplace(platform::File::createReplacement(folder, m_target));
}

ReplacementFile::~ReplacementFile() {
    if (m_done)
        return;
    // An unnamed file vanishes as it is closed; a named one is removed.
    const std::filesystem::path named = m_writer->path();
    m_writer.reset();
    if (!named.empty()) {
        std::error_code ignored;
        std::filesystem::remove(named, ignored);
    }
}

BufferedWriter& ReplacementFile::writer() {
    return *m_writer;
}

const std::filesystem::path& ReplacementFile::tempPath() {
    m_writer->file().giveName();
    return m_writer->path();
}

void ReplacementFile::commit() {
    m_writer->flush();
    m_writer->file().replace(m_target);
    m_done = true;
}

void ReplacementFile::Replace(const std::filesystem::path& target, const std::function<void(BufferedWriter&)>& write) {
    ReplacementFile file(target);
    write(file.writer());
    file.commit();
}

} // namespace padwright
