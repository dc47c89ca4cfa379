#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

// Names one after another in one buffer: a name costs its bytes and four more, where a string of
// its own would cost 32 and a block of the heap. A batch and its dry run hold every name at once,
// and a list may hold millions.
class NameStore {
public:
    // The most a batch takes, so that an endless source of names (--list /dev/urandom) ends with a
    // message instead of filling the memory.
    static constexpr std::size_t kMostNames = 100'000'000;
    static constexpr std::size_t kMostBytes = std::size_t(1) << 31; // 2 GiB
    // "at most 100,000,000 names" and "at most 2 GiB of names": the bounds as messages tell them.
    static std::string mostNamesText();
    static std::string mostBytesText();

    // Throws Error when the name would take the store past kMostNames or kMostBytes.
    void push_back(std::string_view name);
    void reserve(std::size_t names, std::size_t bytes);

    std::size_t size() const noexcept { return m_ends.size(); }
    bool empty() const noexcept { return m_ends.empty(); }
    std::string_view operator[](std::size_t i) const noexcept {
        const std::uint32_t start = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_bytes).substr(start, m_ends[i] - start);
    }

private:
    std::string m_bytes;
    std::vector<std::uint32_t> m_ends; // where each name ends in m_bytes; kMostBytes fits
};

// A set of names, each held once in a NameStore and found by its hash: what a dry run has planned.
class NameSet {
public:
    bool contains(std::string_view name) const noexcept;
    // Adds the name unless the set holds it already.
    void insert(std::string_view name);

private:
    std::size_t slotOf(std::string_view name) const noexcept;

    NameStore m_names;
    std::vector<std::uint32_t> m_slots; // open addressing: 0 is free, else the name's index + 1
};

} // namespace padwright
