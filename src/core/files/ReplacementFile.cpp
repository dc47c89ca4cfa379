#include "ReplacementFile.h"

#include "Error.h"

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

ReplacementFile::ReplacementFile(std::filesystem::path target) : m_target(std::move(target)) {
    if (t_redirect && t_redirect->m_target == m_target) {
        m_redirect = t_redirect;
        m_writer.emplace(std::move(m_redirect->m_file));
        return;
    }
    std::filesystem::path folder = m_target.parent_path();
    if (folder.empty())
        folder = ".";
    m_writer.emplace(platform::File::createReplacement(folder, m_target));
}

ReplacementFile::~ReplacementFile() {
    if (m_redirect && !m_done) {
        m_redirect->m_file = std::move(m_writer->file());
        return;
    }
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
    if (m_redirect) {
        m_writer->flush();
        m_redirect->m_size = m_writer->bytesWritten();
        m_redirect->m_file = std::move(m_writer->file());
    } else {
        m_writer->flush();
        m_writer->file().replace(m_target);
    }
    m_done = true;
}

void ReplacementFile::Replace(const std::filesystem::path& target, const std::function<void(BufferedWriter&)>& write) {
    ReplacementFile file(target);
    write(file.writer());
    file.commit();
}

} // namespace padwright
