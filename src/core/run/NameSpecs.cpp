#include "NameSpecs.h"

#include "names/NameList.h"
#include "names/SizePlan.h"

#include <algorithm>

namespace padwright {

void NameSpecs::push_back(const NameSpec& spec) {
    const bool own = spec.size || spec.mode || spec.exact || spec.pastLimit;
    m_names.push_back(spec.name);
    if (!own && m_own.empty())
        return;
    m_own.resize(m_names.size() - 1); // the names before the first that carries something carry nothing
    m_own.push_back(Own{spec.size.value_or(-1), spec.mode ? std::int8_t(*spec.mode) : std::int8_t(-1),
                        spec.exact ? std::int8_t(*spec.exact) : std::int8_t(-1), spec.pastLimit});
}

void NameSpecs::addLines(std::string_view text) {
    ForEachNameListLine(text, [this](std::string_view line) { push_back(line); });
}

NameSpec NameSpecs::operator[](std::size_t i) const {
    NameSpec spec{m_names[i]};
    if (!m_own.empty()) {
        const Own& own = m_own[i];
        if (own.size >= 0)
            spec.size = own.size;
        if (own.mode >= 0)
            spec.mode = ContentMode(own.mode);
        if (own.exact >= 0)
            spec.exact = own.exact != 0;
        spec.pastLimit = own.pastLimit;
    }
    return spec;
}

std::vector<std::int64_t> NameSpecs::sizes(std::int64_t runSize) const {
    std::vector<std::int64_t> out;
    if (std::none_of(m_own.begin(), m_own.end(), [](const Own& o) { return o.size >= 0; }))
        return out;
    out.reserve(m_own.size());
    for (const Own& o : m_own)
        out.push_back(o.size >= 0 ? o.size : runSize);
    return out;
}

std::vector<ContentMode> NameSpecs::modes(ContentMode runMode) const {
    std::vector<ContentMode> out;
    if (std::none_of(m_own.begin(), m_own.end(), [](const Own& o) { return o.mode >= 0; }))
        return out;
    out.reserve(m_own.size());
    for (const Own& o : m_own)
        out.push_back(o.mode >= 0 ? ContentMode(o.mode) : runMode);
    return out;
}

NameSpecs ExpandSizePlan(const NameSpecs& names, const std::vector<std::int64_t>& sizes) {
    NameSpecs out;
    for (const NameSpec& spec : names) {
        if (IsBlankLine(spec.name))
            continue;
        for (const std::int64_t size : sizes)
            out.push_back(NameSpec{SizedName(spec.name, size), size});
    }
    return out;
}

} // namespace padwright
