#include "AppIdentity.h"
#include "CliOptions.h"
#include "Error.h"
#include "Verify.h"
#include "content/Conversion.h"
#include "content/Generation.h"
#include "names/NameList.h"
#include "platform/Platform.h"
#include "run/HashingStage.h"
#include "run/Manifest.h"
#include "text/Paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <unistd.h>

using namespace padwright;

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnInterrupt(int) {
    g_stop.store(true);
}

void InstallInterruptHandler() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sa.sa_flags = SA_RESETHAND; // a second Ctrl-C ends the process at once
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

std::string HumanBytes(std::uint64_t n) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double v = double(n);
    int u = 0;
    while (v >= 1024 && u < 4) {
        v /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", v, units[u]);
    return buf;
}

// Progress on a terminal, once a file has taken more than a moment.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : m_enabled(enabled) {}
    void start(const std::string& name) {
        m_name = name;
        m_started = Clock::now();
        m_last = m_started;
    }
    void update(std::uint64_t done, std::uint64_t total) {
        if (!m_enabled)
            return;
        const auto now = Clock::now();
        if (now - m_started < std::chrono::milliseconds(500) || now - m_last < std::chrono::milliseconds(200))
            return;
        m_last = now;
        const int percent = total ? int(done * 100 / total) : 100;
        std::fprintf(stderr, "\r\033[K%s: %3d%% (%s of %s)", m_name.c_str(), percent, HumanBytes(done).c_str(),
                     HumanBytes(total).c_str());
        m_shown = true;
    }
    void clear() {
        if (m_shown)
            std::fputs("\r\033[K", stderr);
        m_shown = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool m_enabled;
    bool m_shown = false;
    std::string m_name;
    Clock::time_point m_started, m_last;
};

// One finished file, as printed and listed.
struct FileInfo {
    std::filesystem::path fullPath;
    std::string path; // as printed
    std::string type;
    std::uint64_t size = 0;
    double seconds = 0;
};

// What a file was written as: the document type its extension asked for, or "text".
std::string FileType(const std::filesystem::path& path, const ConversionSwitches& switches) {
    const ConversionEntry* entry = FindConversion(PathUtf8(path.filename()));
    if (entry && switches[entry->conversion])
        return std::string(entry->extension.substr(1));
    return "text";
}

std::string RelativePath(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::filesystem::path relative = path.lexically_relative(folder);
    if (relative.empty())
        relative = path.filename();
    std::string text = PathUtf8(relative);
#ifdef _WIN32
    std::replace(text.begin(), text.end(), '\\', '/');
#endif
    return text;
}

std::vector<std::pair<std::string, std::string>> ManifestSettings(const cli::CliOptions& o) {
    const bool converting =
        std::any_of(o.content.convert.on.begin(), o.content.convert.on.end(), [](bool b) { return b; });
    return {{"text_size", std::to_string(o.content.size)},
            {"mode", o.content.mode == ContentMode::Char ? "character" : "line"},
            {o.content.mode == ContentMode::Char ? "character" : "line",
             o.content.mode == ContentMode::Char ? o.content.character : o.content.line},
            {"conversion", converting ? "by extension" : "none"},
            {"dpi", std::to_string(o.convert.pdfDpi)}};
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string JsonLine(const FileInfo& info, const FileDigest* digest) {
    QJsonObject o{
        {"path", Q(info.path)}, {"type", Q(info.type)}, {"size", double(info.size)}, {"seconds", info.seconds}};
    if (digest)
        o.insert("sha256", Q(digest->sha256));
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

std::string JsonSummary(const char* outcome, std::uint64_t files, std::uint64_t bytes, double seconds) {
    const QJsonObject o{{"summary", true},
                        {"outcome", outcome},
                        {"files", double(files)},
                        {"bytes", double(bytes)},
                        {"seconds", seconds}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

int Generate(const cli::CliOptions& options) {
    const TargetFolder target = PrepareTargetFolder(options.folder);
    switch (target.status) {
    case TargetFolder::Status::Ready:
        break;
    case TargetFolder::Status::CreateFailed:
    case TargetFolder::Status::CreateError:
        std::cerr << "padwright-cli: cannot create folder \"" << target.folder << "\": " << target.message << "\n";
        return 1;
    case TargetFolder::Status::Invalid:
        std::cerr << "padwright-cli: Invalid directory! " << target.folder << "\n";
        return 1;
    case TargetFolder::Status::NotWritable:
        std::cerr << "padwright-cli: Cannot write to directory! " << target.folder << "\n";
        return 1;
    }

    ProgressLine progress(::isatty(STDERR_FILENO) != 0);
    RunControl control;
    control.cancel = &g_stop;
    control.progress = [&progress](std::uint64_t done, std::uint64_t total) { progress.update(done, total); };

    // What is printed of each finished file, and what the manifest lists of it. With a hash asked
    // for, a file is printed once its hash is known: the hashing stage runs beside the writing.
    const bool hashing = options.hash || !options.manifest.empty();
    Manifest manifest;
    manifest.folder = target.folder;
    manifest.settings = ManifestSettings(options);
    std::mutex infoMutex;
    std::vector<FileInfo> infos;
    const std::filesystem::path folder = Utf8Path(target.folder);
    auto print = [&](const FileInfo& info, const FileDigest* digest) {
        if (options.json) {
            std::cout << JsonLine(info, digest) << std::endl;
        } else {
            if (digest && options.hash)
                std::cout << digest->sha256 << "  ";
            std::cout << info.path;
            if (options.nullSeparated)
                std::cout << '\0' << std::flush;
            else
                std::cout << std::endl;
        }
    };
    std::optional<HashingStage> hasher;
    if (hashing)
        hasher.emplace([&](std::size_t tag, const std::filesystem::path&, const FileDigest& digest,
                           const std::string& error) {
            FileInfo info;
            {
                std::lock_guard lock(infoMutex);
                info = infos[tag];
            }
            if (!error.empty()) {
                std::cerr << "padwright-cli: " << WithFullStop(error) << "\n";
                manifest.complete = false;
                print(info, nullptr);
                return;
            }
            manifest.entries.push_back({RelativePath(info.fullPath, folder), info.type, digest.size, digest.sha256});
            print(info, &digest);
        });

    std::uint64_t written = 0, bytes = 0;
    const std::uint32_t start = platform::TickCount();
    // Ends the run: the files still being hashed are finished, the manifest is written (saying
    // whether the run completed) and the summary printed; returns the exit status.
    auto end = [&](int status, const char* outcome) {
        if (hasher)
            hasher->finish();
        const double seconds = (platform::TickCount() - start) / 1000.0;
        if (!options.manifest.empty()) {
            manifest.complete = manifest.complete && status == 0;
            try {
                SaveManifest(manifest, Utf8Path(options.manifest));
            } catch (const Error& e) {
                std::cerr << "padwright-cli: " << WithFullStop(e.what()) << "\n";
                if (status == 0)
                    status = 1;
            }
        }
        if (options.json)
            std::cout << JsonSummary(outcome, written, bytes, seconds) << std::endl;
        return std::cout.flush() || status != 0 ? status : 1;
    };
    for (const std::string& name : options.names) {
        if (IsBlankLine(name))
            continue;
        progress.start(name);
        const std::uint32_t fileStart = platform::TickCount();
        try {
            const auto path = GenerateFile(target.folder + name, options.content, options.convert, control);
            progress.clear();
            FileInfo info;
            info.fullPath = path;
            info.path = PathUtf8(path);
            info.type = FileType(path, options.content.convert);
            info.seconds = (platform::TickCount() - fileStart) / 1000.0;
            std::error_code ec;
            info.size = std::filesystem::file_size(path, ec);
            bytes += info.size;
            ++written;
            if (hasher) {
                std::size_t tag;
                {
                    std::lock_guard lock(infoMutex);
                    tag = infos.size();
                    infos.push_back(info);
                }
                hasher->add(path, tag);
            } else {
                print(info, nullptr);
            }
        } catch (const Cancelled& stopped) {
            progress.clear();
            std::cerr << "padwright-cli: stopped; " << written << " file(s) written; \"" << PathUtf8(stopped.path())
                      << "\" was cut short\n";
            return end(130, "stopped");
        } catch (const Error& e) {
            progress.clear();
            std::cerr << "padwright-cli: " << WithFullStop(e.what()) << "\n";
            return end(1, "failed");
        }
        if (g_stop.load()) {
            std::cerr << "padwright-cli: stopped; " << written << " file(s) written\n";
            return end(130, "stopped");
        }
    }
    const int status = end(0, "completed");
    const std::uint32_t elapsed = platform::TickCount() - start;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", elapsed / 1000.0);
    std::cerr << "Elapsed Time: " << seconds << " seconds";
    if (written > 0)
        std::cerr << " (" << written << " file(s) saved to " << target.folder << ")";
    std::cerr << "\n";
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "verify")
        return cli::RunVerify(std::vector<std::string>(args.begin() + 1, args.end()));
    cli::CliOptions options;
    try {
        options = cli::ParseArguments(args);
    } catch (const cli::UsageError& e) {
        std::cerr << "padwright-cli: " << e.message << "\nTry 'padwright-cli --help' for more information.\n";
        return 2;
    } catch (const std::exception& e) { // a name list that cannot be read, or no memory for it
        std::cerr << "padwright-cli: " << WithFullStop(MessageOf(e)) << "\n";
        return 1;
    }
    if (options.help) {
        std::cout << cli::UsageText();
        return 0;
    }
    if (options.version) {
        std::cout << cli::VersionText();
        return 0;
    }
    for (const std::string& warning : options.warnings)
        std::cerr << "padwright-cli: " << warning << "\n";
    try {
        if (options.printNames) {
            // A dry run: the folder is neither created nor probed.
            for (const std::string& name : PlanUniqueNames(NormaliseFolder(options.folder), options.names))
                std::cout << name << '\n';
            return std::cout.flush() ? 0 : 1;
        }
        InstallInterruptHandler();
        return Generate(options);
    } catch (const std::exception& e) {
        std::cerr << "padwright-cli: " << WithFullStop(MessageOf(e)) << "\n";
        return 1;
    }
}
