#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace padwright {

// Whole repeats of one unit in a block of about a given size, made once and kept while the unit
// and the size stay the same: for writers that write the same bytes many times over, in large
// pieces.
class RepeatedBlock {
public:
    // The block for unit, which is not empty (at least one whole unit of it).
    std::string_view of(std::string_view unit, std::size_t size);
    // How many units the block holds.
    std::uint64_t units() const noexcept { return m_unit.empty() ? 0 : m_block.size() / m_unit.size(); }

private:
    std::string m_unit;
    std::string m_block;
    std::size_t m_size = 0;
};

} // namespace padwright
