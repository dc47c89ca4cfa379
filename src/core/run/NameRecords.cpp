#include "NameRecords.h"

#include "names/NameList.h"
#include "names/SizePlan.h"

#include <algorithm>

namespace padwright {

void NameRecords::push_back(const NameRecord& item) {
    const bool own = item.size || item.mode || item.exact || item.pastLimit;
    m_names.push_back(item.name);
    if (!own && m_own.empty())
        return;
    m_own.resize(m_names.size() - 1); // the names before the first that carries something carry nothing
    m_own.push_back(Own{item.size.value_or(-1), item.mode ? std::int8_t(*item.mode) : std::int8_t(-1),
                        item.exact ? std::int8_t(*item.exact) : std::int8_t(-1), item.pastLimit});
}

void NameRecords::addLines(std::string_view text) {
    ForEachNameListLine(text, [this](std::string_view line) { push_back(line); });
}

NameRecord NameRecords::operator[](std::size_t i) const {
    NameRecord item{m_names[i]};
    if (!m_own.empty()) {
        const Own& own = m_own[i];
        if (own.size >= 0)
            item.size = own.size;
        if (own.mode >= 0)
            item.mode = ContentMode(own.mode);
        if (own.exact >= 0)
            item.exact = own.exact != 0;
        item.pastLimit = own.pastLimit;
    }
    return item;
}

std::vector<std::int64_t> NameRecords::sizes(std::int64_t runSize) const {
    std::vector<std::int64_t> out;
    if (std::none_of(m_own.begin(), m_own.end(), [](const Own& o) { return o.size >= 0; }))
        return out;
    out.reserve(m_own.size());
    for (const Own& o : m_own)
        out.push_back(o.size >= 0 ? o.size : runSize);
    return out;
}

std::vector<ContentMode> NameRecords::modes(ContentMode runMode) const {
    std::vector<ContentMode> out;
    if (std::none_of(m_own.begin(), m_own.end(), [](const Own& o) { return o.mode >= 0; }))
        return out;
    out.reserve(m_own.size());
    for (const Own& o : m_own)
        out.push_back(o.mode >= 0 ? ContentMode(o.mode) : runMode);
    return out;
}

NameRecords ExpandSizePlan(const NameRecords& names, const std::vector<std::int64_t>& sizes) {
    NameRecords out;
    for (const NameRecord& item : names) {
        if (IsBlankLine(item.name))
            continue;
        for (const std::int64_t size : sizes)
            out.push_back(NameRecord{SizedName(item.name, size), size});
    }
    return out;
}

} // namespace padwright
