#include "RepeatedBlock.h"

#include <algorithm>

namespace padwright {

std::string_view RepeatedBlock::of(std::string_view unit, std::size_t size) {
    if (unit != m_unit || size != m_size) {
        m_unit = unit;
        m_size = size;
        m_block.clear();
        for (std::size_t i = 0; i < std::max<std::size_t>(1, size / unit.size()); ++i)
            m_block += unit;
    }
    return m_block;
}

} // namespace padwright
