#include "ReplacementFile.h"

namespace padwright {
namespace {

thread_local ReplacementFile::Redirect* t_redirect = nullptr;

} // namespace

ReplacementFile::Redirect::Redirect(const std::filesystem::path& target, platform::File& file)
    : m_target(target), m_file(file), m_previous(t_redirect) {
    t_redirect = this;
}

ReplacementFile::Redirect::~Redirect() {
    t_redirect = m_previous;
}

ReplacementFile::ReplacementFile(std::filesystem::path target, platform::File* held) : m_target(std::move(target)) {
    if (t_redirect && t_redirect->m_target == m_target) {
        m_redirect = t_redirect;
        m_writer.emplace(std::move(m_redirect->m_file));
        return;
    }
    if (held && held->path() == m_target) {
        m_held = held;
        m_writer.emplace(platform::File::createReplacement(*held));
    } else {
        m_writer.emplace(platform::File::createReplacement(m_target));
    }
}

ReplacementFile::~ReplacementFile() {
    if (m_redirect && !m_done) {
        m_redirect->m_file = std::move(m_writer->file());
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
    platform::File& file = m_writer->file();
    if (m_redirect) {
        m_redirect->m_size = m_writer->bytesWritten();
        m_redirect->m_file = std::move(file);
    } else {
        file.replace(durable);
        if (m_held)
            *m_held = std::move(file);
    }
    m_done = true;
}

void ReplacementFile::Replace(const std::filesystem::path& target, platform::File* held,
                              const std::function<void(BufferedWriter&)>& write) {
    ReplacementFile file(target, held);
    write(file.writer());
    file.commit();
}

} // namespace padwright
