/*
 * Runs minizip's cipher macros over an entry's header and then its data; the keys change with each
 * byte, so data must be passed once and in file order.
 */
#include "ZipCrypto.h"

#include <minizip/crypt.h>
#include <zlib.h>
#undef CRC32

namespace padwright {
namespace {

// crypt.h indexes the CRC-32 table of zlib as unsigned long; zlib keeps it as z_crc_t.
const unsigned long* CrcTable() {
    // Copied element by element, as the two integer types may differ in width; made on first use.
    static const std::array<unsigned long, 256> table = [] {
        std::array<unsigned long, 256> t{};
        const z_crc_t* own = get_crc_table();
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = own[i];
        return t;
    }();
    return table.data();
}

} // namespace

ZipCrypto::ZipCrypto(std::string_view password, std::string_view random, std::uint16_t dosTime) {
    const unsigned long* crc = CrcTable();
    init_keys(std::string(password).c_str(), m_keys.data(), crc);
    std::string plain(random.substr(0, kRandomSize));
    plain.resize(kRandomSize, '\0');
    plain += char(dosTime & 0xFF);
    plain += char(dosTime >> 8);
    // Encrypting the header also advances m_keys to where the entry's data must start.
    encrypt(plain, m_header);
}

void ZipCrypto::encrypt(std::string_view data, std::string& out) {
    const unsigned long* crc = CrcTable();
    out.resize(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        int t = 0;
        const int c = std::uint8_t(data[i]);
        out[i] = char(zencode(m_keys.data(), crc, c, t));
    }
}

} // namespace padwright
