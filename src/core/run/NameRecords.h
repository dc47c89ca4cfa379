#pragma once

#include "content/ContentWriter.h"
#include "names/NameStore.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace padwright {

// One name of a batch, with what it carries of its own.
struct NameRecord {
    std::string_view name{};            // a list line: blank ones are skipped by the run
    std::optional<std::int64_t> size{}; // its own text size; none: the run's
    std::optional<ContentMode> mode{};  // its own content mode; none: the run's
    // It lies past a limit of its document type: the file is meant to fail its conversion with the
    // format's error (Error::Kind::FormatLimit) and keep its plain text, which finishes it; its
    // converting after all fails the run.
    bool pastLimit = false;
    std::optional<bool> exact{}; // whether its size is the finished file's; none: the run's
};

// The names of a batch in order, one record each, held compactly (NameStore): a name that carries
// nothing of its own costs its bytes and four more, one with a size or a mode sixteen more.
class NameRecords {
public:
    void push_back(std::string_view name) { push_back(NameRecord{name}); }
    void push_back(const NameRecord& item);
    // Every line of a name list's text (NameListLines), each a name of its own.
    void addLines(std::string_view text);

    std::size_t size() const noexcept { return m_names.size(); }
    bool empty() const noexcept { return m_names.empty(); }
    NameRecord operator[](std::size_t i) const;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = NameRecord;
        using difference_type = std::ptrdiff_t;
        const_iterator(const NameRecords& items, std::size_t at) : m_items(&items), m_at(at) {}
        NameRecord operator*() const { return (*m_items)[m_at]; }
        const_iterator& operator++() {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

    private:
        const NameRecords* m_items;
        std::size_t m_at;
    };
    const_iterator begin() const { return {*this, 0}; }
    const_iterator end() const { return {*this, size()}; }

    // The sizes of the names in order where any carries its own (a size plan), the run's size for
    // the others; empty where none does. The same for the modes. What a manifest records.
    std::vector<std::int64_t> sizes(std::int64_t runSize) const;
    std::vector<ContentMode> modes(ContentMode runMode) const;

private:
    // What a name carries of its own, kept only once a name carries something.
    struct Own {
        std::int64_t size = -1; // -1: none
        std::int8_t mode = -1;  // -1: none, else the ContentMode
        std::int8_t exact = -1; // -1: none, else 0 or 1
        bool pastLimit = false;
    };
    NameStore m_names;
    std::vector<Own> m_own; // empty, or one for each name
};

// The names of a size plan: each non-blank name once per size, in the order of the names and then
// of the sizes, each named by SizedName and carrying its size. Blank names are dropped.
NameRecords ExpandSizePlan(const NameRecords& names, const std::vector<std::int64_t>& sizes);

} // namespace padwright
