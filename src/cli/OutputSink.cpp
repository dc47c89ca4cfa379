#include "OutputSink.h"

#include "Paths.h"
#include "StampTime.h"
#include "StandardOutput.h"
#include "content/ArchivePackaging.h"
#include "formats/FormatTable.h"
#include "online/Upload.h"
#include "platform/File.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <ctime>
#ifdef __linux__
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>
#endif
#include <system_error>
#include <vector>

namespace padwright::cli {
namespace {

constexpr std::size_t kCopyChunk = 1 << 20;

// Reads the file at path in chunks and hands each to out.
template <typename Out> void CopyFile(const std::filesystem::path& path, Out&& out) {
    QFile in(QString::fromStdString(PathUtf8(path)));
    if (!in.open(QIODevice::ReadOnly))
        throw Error(Error::Kind::CannotOpen, path, in.errorString().toStdString());
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        const qint64 n = in.read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            throw Error(Error::Kind::CannotRead, path, in.errorString().toStdString());
        if (n == 0)
            return;
        out(std::string_view(buffer.data(), std::size_t(n)));
    }
}

// The bytes of a stream: standard output, or a new file that takes its name once complete.
class ByteStream {
public:
    explicit ByteStream(const std::string& target) : m_target(target) {
        if (target != "-")
            m_file.emplace(platform::File::createReplacement(Utf8Path(target)));
    }
    void write(std::string_view bytes) {
        if (m_file)
            return m_file->write(bytes);
        m_out.write(bytes);
        if (m_out.failed())
            throw Error(m_out.failure());
    }
    void flush() {
        if (!m_file && !m_out.flush())
            throw Error(m_out.failure());
    }
    // Appends the file at path: to standard output by the system's copy where it has one.
    void copy(const std::filesystem::path& path) {
        if (!m_file && SendFile(path))
            return;
        CopyFile(path, [this](std::string_view bytes) { write(bytes); });
    }
    // Gives a file its name; a stream that did not complete leaves no file.
    void complete() {
        flush();
        if (m_file)
            m_file->replace();
    }
    std::string where() const { return m_target == "-" ? "standard output" : m_target; }

private:
    // Sends the whole file to standard output with sendfile; false where the system cannot (a
    // standard output it cannot send to), before anything is sent.
    bool SendFile(const std::filesystem::path& path) {
#ifdef __linux__
        flush();
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            throw Error(Error::Kind::CannotOpen, path, std::strerror(errno));
        bool sent = false;
        for (;;) {
            const ssize_t n = ::sendfile(STDOUT_FILENO, in, nullptr, std::size_t(1) << 30);
            if (n > 0) {
                sent = true;
                continue;
            }
            const int error = n == 0 ? 0 : errno;
            if (error == EINTR)
                continue;
            ::close(in);
            if (n == 0)
                return true;
            if (!sent && (error == EINVAL || error == ENOSYS))
                return false;
            throw Error(std::string("cannot write to standard output: ") + std::strerror(error));
        }
#else
        (void)path;
        return false;
#endif
    }

    const std::string m_target;
    std::optional<platform::File> m_file;
    StandardOutput m_out;
};

class StandardOutputSink : public OutputSink {
public:
    void send(const std::filesystem::path& path, const std::string&, std::uint64_t) override {
        m_out.copy(path);
        m_out.flush();
    }
    std::string where() const override { return m_out.where(); }

private:
    ByteStream m_out{"-"};
};

// A POSIX tar stream: a pax and a ustar header per file, its bytes, zeros to the next 512-byte block,
// and two zero blocks at the end.
class TarSink : public OutputSink {
public:
    explicit TarSink(const std::string& target)
        : m_out(target), m_mtime(SourceDateEpoch().value_or(std::time(nullptr))) {}
    void send(const std::filesystem::path& path, const std::string& relative, std::uint64_t size) override {
        m_out.write(TarEntryHeaders(relative, size, m_mtime));
        std::uint64_t copied = 0;
        CopyFile(path, [&](std::string_view bytes) {
            copied += bytes.size();
            if (copied > size)
                throw Error(Error::Kind::CannotRead, path, "the file grew while it was read");
            m_out.write(bytes);
        });
        if (copied != size)
            throw Error(Error::Kind::CannotRead, path, "the file shrank while it was read");
        m_out.write(std::string(std::size_t((512 - size % 512) % 512), '\0'));
        m_out.flush();
    }
    void finish(bool complete) override {
        if (!complete)
            return;
        m_out.write(std::string(1024, '\0'));
        m_out.complete();
    }
    std::string where() const override { return m_out.where(); }

private:
    ByteStream m_out;
    const std::int64_t m_mtime;
};

class UploadSink : public OutputSink {
public:
    UploadSink(const online::UploadSettings& settings, const ConversionSwitches& convert)
        : m_settings(settings), m_convert(convert) {}
    void send(const std::filesystem::path& path, const std::string& relative, std::uint64_t size) override {
        const FileFormat* format = ConvertedFormat(relative, m_convert);
        online::UploadFile(m_settings, relative, format ? std::string(format->mime) : "text/plain", path, size);
    }
    std::string where() const override {
        return QUrl(QString::fromStdString(m_settings.url)).toDisplayString(QUrl::RemoveUserInfo).toStdString();
    }

private:
    const online::UploadSettings& m_settings;
    const ConversionSwitches m_convert;
};

} // namespace

std::unique_ptr<OutputSink> MakeOutputSink(const CliOptions& options) {
#ifdef SIGPIPE
    // A reader that goes away fails the write instead of killing the process: the run ends as one whose
    // file failed, and the scratch folder goes with it.
    if (options.stream.takesStandardOutput())
        std::signal(SIGPIPE, SIG_IGN);
#endif
    if (options.stream.toStandardOutput)
        return std::make_unique<StandardOutputSink>();
    if (!options.stream.tar.empty())
        return std::make_unique<TarSink>(options.stream.tar);
    if (!options.stream.upload.url.empty())
        return std::make_unique<UploadSink>(options.stream.upload, options.content.convert);
    return nullptr;
}

ScratchFolder::ScratchFolder() {
    QTemporaryDir dir(QDir::tempPath() + "/padwright-XXXXXX");
    if (!dir.isValid())
        throw Error("Cannot create a scratch folder in " + QDir::tempPath().toStdString() + ": " +
                    dir.errorString().toStdString());
    dir.setAutoRemove(false);
    m_path = Utf8Path(dir.path().toStdString());
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void SinkObserver::fileFinished(const FileReport& file) {
    const std::string relative = PathUtf8(file.path.lexically_relative(m_folder).generic_string());
    if (!m_failure && !file.streamed) {
        try {
            m_sink.send(file.path, relative, file.size);
        } catch (const std::exception& e) {
            m_failure = Error(MessageOf(e));
            m_run.stopSoon(); // inside the batch's report of its files
        }
    }
    if (m_scratch) { // emptied, not removed: its name stays taken for the names after it
        std::error_code ec;
        std::filesystem::resize_file(file.path, 0, ec);
    }
    if (m_failure)
        return;
    FileReport shown = file;
    if (m_scratch)
        shown.path = Utf8Path(relative);
    m_next.fileFinished(shown);
}

} // namespace padwright::cli
