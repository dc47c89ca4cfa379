#include "ReplacementFile.h"

namespace padwright {

ReplacementFile::ReplacementFile(std::filesystem::path target, platform::File* into)
    : m_target(std::move(target)), m_into(into) {
    if (m_into) {
        m_writer.emplace(std::move(*m_into));
        return;
    }
    m_writer.emplace(platform::File::createReplacement(m_target));
}

ReplacementFile::~ReplacementFile() {
    if (m_into && !m_done) {
        *m_into = std::move(m_writer->file());
        return;
    }
    // An unnamed file vanishes as it is closed; a named one is removed.
    if (!m_done)
        m_writer->file().remove();
}

BufferedWriter& ReplacementFile::writer() {
    return *m_writer;
}

const std::filesystem::path& ReplacementFile::tempPath() {
    m_writer->file().giveName();
    return m_writer->path();
}

void ReplacementFile::commit(bool durable) {
    m_writer->flush();
    if (m_into)
        *m_into = std::move(m_writer->file());
    else
        m_writer->file().replace(durable);
    m_done = true;
}

void ReplacementFile::Replace(const std::filesystem::path& target, platform::File* into,
                              const std::function<void(BufferedWriter&)>& write) {
    ReplacementFile file(target, into);
    write(file.writer());
    file.commit();
}

} // namespace padwright
