#include "NameStore.h"

#include "Error.h"

#include <functional>

namespace padwright {

std::string NameStore::mostNamesText() {
    return "at most 100,000,000 names";
}

std::string NameStore::mostBytesText() {
    return "at most 2 GiB of names";
}

void NameStore::push_back(std::string_view name) {
    if (m_ends.size() >= kMostNames)
        throw Error("A run takes " + mostNamesText());
    if (name.size() > kMostBytes - m_bytes.size())
        throw Error("A run takes " + mostBytesText());
    m_bytes.append(name);
    m_ends.push_back(std::uint32_t(m_bytes.size()));
}

void NameStore::reserve(std::size_t names, std::size_t bytes) {
    m_ends.reserve(std::min(names, kMostNames));
    m_bytes.reserve(std::min(bytes, kMostBytes));
}

std::size_t NameSet::slotOf(std::string_view name) const noexcept {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(name)&mask;; slot = (slot + 1) & mask)
        if (m_slots[slot] == 0 || m_names[m_slots[slot] - 1] == name)
            return slot;
}

bool NameSet::contains(std::string_view name) const noexcept {
    return !m_slots.empty() && m_slots[slotOf(name)] != 0;
}

void NameSet::insert(std::string_view name) {
    if (contains(name))
        return;
    // At most half full, so that a look ends soon at a free slot.
    if (2 * (m_names.size() + 1) > m_slots.size()) {
        std::vector<std::uint32_t> old(std::max<std::size_t>(16, 2 * m_slots.size()), 0);
        old.swap(m_slots);
        for (const std::uint32_t index : old)
            if (index != 0)
                m_slots[slotOf(m_names[index - 1])] = index;
    }
    m_names.push_back(name);
    m_slots[slotOf(name)] = std::uint32_t(m_names.size());
}

} // namespace padwright
