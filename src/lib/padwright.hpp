// libpadwright for C++: the C interface of padwright.h as a class, its failures as exceptions.
#ifndef PADWRIGHT_HPP
#define PADWRIGHT_HPP

#include "padwright.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pw {

// A call that did not end with PW_OK: code() is its value, what() the run's message.
class Error : public std::runtime_error {
public:
    Error(pw_error code, const std::string& message)
        : std::runtime_error(message.empty() ? pw_error_text(code) : message), m_code(code) {}
    pw_error code() const noexcept { return m_code; }

private:
    pw_error m_code;
};

struct File {
    std::filesystem::path path;
    std::uint64_t size = 0;
};

// "10MB" into bytes; throws Error for a text that is no size.
inline std::int64_t ParseSize(const std::string& text) {
    std::int64_t bytes = 0;
    if (const pw_error e = pw_parse_size(text.c_str(), &bytes))
        throw Error(e, "Invalid size \"" + text + "\".");
    return bytes;
}

// One batch's settings; make() writes its files. The setters return the run, to be chained:
// pw::Run().folder("out").name("a.pdf").size(1 << 20).make().
class Run {
public:
    using Writer = std::function<bool(std::string_view name, const void* data, std::size_t size)>;
    using Progress = std::function<void(std::uint64_t doneBytes, std::uint64_t totalBytes, std::size_t filesDone,
                                        std::size_t fileCount)>;

    Run() : m_run(pw_run_new()) {
        if (!m_run)
            throw std::bad_alloc();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() { pw_run_free(m_run); }

    Run& folder(const std::filesystem::path& path) {
        const std::u8string text = path.u8string();
        return check(pw_run_set_folder(m_run, reinterpret_cast<const char*>(text.c_str())));
    }
    Run& name(const std::string& name) { return check(pw_run_add_name(m_run, name.c_str())); }
    Run& names(const std::vector<std::string>& names) {
        check(pw_run_clear_names(m_run));
        for (const std::string& n : names)
            name(n);
        return *this;
    }
    Run& size(std::int64_t bytes) { return check(pw_run_set_size(m_run, bytes)); }
    Run& size(const std::string& text) { return size(ParseSize(text)); }
    Run& exact(bool on = true) { return check(pw_run_set_exact(m_run, on)); }
    Run& character(const std::string& c) { return check(pw_run_set_char(m_run, c.c_str())); }
    Run& line(const std::string& l) { return check(pw_run_set_line(m_run, l.c_str())); }
    Run& random(std::uint64_t seed, int compressibility = 0) {
        return check(pw_run_set_random(m_run, seed, compressibility));
    }
    Run& jobs(unsigned n) { return check(pw_run_set_jobs(m_run, n)); }
    // A writer in place of the folder: it takes each file's bytes piece by piece, then a piece of
    // size 0; false stops the run.
    Run& writer(Writer w) {
        m_writer = std::move(w);
        return check(pw_run_set_writer(m_run, m_writer ? &Run::write : nullptr, this));
    }
    Run& progress(Progress p) {
        m_progress = std::move(p);
        return check(pw_run_set_progress(m_run, m_progress ? &Run::report : nullptr, this));
    }

    // Makes the files; throws Error when the run fails (the files finished are kept: files()).
    std::vector<File> make() {
        const pw_error e = pw_run_make(m_run);
        if (e != PW_OK)
            throw Error(e, pw_run_message(m_run));
        return files();
    }
    // The bytes of the one file name would be, made in memory with the run's settings (not its
    // folder, names or writer); throws Error as make() does.
    std::string generate(const std::string& name) {
        const void* data = nullptr;
        std::size_t size = 0;
        if (const pw_error e = pw_run_generate(m_run, name.c_str(), &data, &size))
            throw Error(e, pw_run_message(m_run));
        return size ? std::string(static_cast<const char*>(data), size) : std::string();
    }
    // From any thread while make() or generate() works.
    void stop() noexcept { pw_run_stop(m_run); }
    std::vector<File> files() const {
        std::vector<File> out;
        for (std::size_t i = 0; i < pw_run_file_count(m_run); ++i)
            out.push_back({reinterpret_cast<const char8_t*>(pw_run_file_path(m_run, i)), pw_run_file_size(m_run, i)});
        return out;
    }

private:
    Run& check(pw_error e) {
        if (e != PW_OK)
            throw Error(e, pw_run_message(m_run));
        return *this;
    }
    static int write(void* user, const char* name, const void* data, std::size_t size) {
        try {
            return static_cast<Run*>(user)->m_writer(name, data, size) ? 0 : 1;
        } catch (...) {
            return 1;
        }
    }
    static void report(void* user, std::uint64_t done, std::uint64_t total, std::size_t filesDone, std::size_t count) {
        try {
            static_cast<Run*>(user)->m_progress(done, total, filesDone, count);
        } catch (...) { // no exception crosses the library
        }
    }

    pw_run* m_run;
    Writer m_writer;
    Progress m_progress;
};

} // namespace pw

#endif
