#include "CompoundFile.h"

#include "Bytes.h"
#include "Error.h"
#include "content/Padding.h"
#include "files/BufferedWriter.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace padwright::office {
namespace {

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kEntriesPerFatSector = kSectorSize / 4;
constexpr std::uint32_t kHeaderFatSlots = 109;
constexpr std::uint32_t kMiniStreamCutoff = 4096;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

std::uint64_t storedSize(std::uint64_t size) {
    return std::max<std::uint64_t>(size, kMiniStreamCutoff);
}

std::uint32_t difatSectorsFor(std::uint32_t fatSectors) {
    if (fatSectors <= kHeaderFatSlots)
        return 0;
    return (fatSectors - kHeaderFatSlots + kEntriesPerFatSector - 2) / (kEntriesPerFatSector - 1);
}

// Siblings are ordered by name length, then by the upper-cased name.
bool nameLess(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return false;
}

struct Node {
    std::uint32_t left = kNoStream;
    std::uint32_t right = kNoStream;
};

// A balanced binary tree over the sorted entries: with every node black it is a valid red-black tree.
std::uint32_t buildTree(const std::vector<std::uint32_t>& sorted, std::size_t lo, std::size_t hi,
                        std::vector<Node>& nodes) {
    if (lo >= hi)
        return kNoStream;
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint32_t id = sorted[mid];
    nodes[id].left = buildTree(sorted, lo, mid, nodes);
    nodes[id].right = buildTree(sorted, mid + 1, hi, nodes);
    return id;
}

void directoryEntry(Bytes& b, std::string_view name, unsigned type, const Node& node, std::uint32_t child,
                    std::uint32_t start, std::uint64_t size, const CompoundFileWriter::ClassId& classId = {}) {
    const std::size_t begin = b.size();
    b.utf16(name);
    b.padTo(begin + 64);
    b.u16(name.empty() ? 0 : unsigned(2 * (name.size() + 1)));
    b.u8(type).u8(1); // black
    b.u32(node.left).u32(node.right).u32(child);
    b.raw(std::string_view(reinterpret_cast<const char*>(classId.data()), classId.size()));
    b.zeros(4 + 8 + 8); // state bits, creation and modification times
    b.u32(start).u32(std::uint32_t(size)).u32(std::uint32_t(size >> 32));
}

} // namespace

CompoundFileWriter::CompoundFileWriter(BufferedWriter& out, std::vector<Stream> streams, const ClassId& rootClass,
                                       std::optional<std::uint64_t> paddedTo)
    : m_out(out), m_streams(std::move(streams)), m_rootClass(rootClass) {
    if (m_streams.empty() || m_streams.size() > 3)
        throw std::logic_error("a compound file here holds one to three streams");
    std::uint64_t sectors = 0;
    for (const Stream& s : m_streams) {
        if (s.size > kMaxStreamSize)
            throw Error("The document is too large for its file format (at most 2 GB per part).");
        m_start.push_back(std::uint32_t(sectors));
        m_sectors.push_back(std::uint32_t((storedSize(s.size) + kSectorSize - 1) / kSectorSize));
        sectors += m_sectors.back();
    }
    m_dataSectors = std::uint32_t(sectors);
    m_dirSector = m_dataSectors;
    // The table covers every sector, its own and those of its index included.
    const std::uint32_t fixed = m_dataSectors + 1;
    m_fatSectors = 1;
    while (std::uint64_t(m_fatSectors) * kEntriesPerFatSector < fixed + m_fatSectors + difatSectorsFor(m_fatSectors))
        ++m_fatSectors;
    m_difatSectors = difatSectorsFor(m_fatSectors);
    if (paddedTo) {
        // The table then covers the unused sectors too, and may need more sectors of its own.
        const std::uint64_t natural = kSectorSize * (std::uint64_t(fixed) + m_fatSectors + m_difatSectors + 1);
        PaddingFor(natural, *paddedTo);
        const std::uint64_t total = *paddedTo / kSectorSize - 1; // all but the header
        const std::uint64_t fat = (total + kEntriesPerFatSector - 1) / kEntriesPerFatSector;
        const std::uint64_t used = fixed + fat + difatSectorsFor(std::uint32_t(fat));
        if (*paddedTo % kSectorSize || total > 0xFFFFFFF0u || used > total)
            throw Error("The compound file cannot be padded to " + std::to_string(*paddedTo) + " bytes.");
        m_fatSectors = std::uint32_t(fat);
        m_difatSectors = difatSectorsFor(m_fatSectors);
        m_freeSectors = total - used;
    }
    writeHeader();
}

std::uint32_t CompoundFileWriter::fatEntry(std::uint32_t sector) const {
    if (sector < m_dataSectors) {
        const auto next = std::upper_bound(m_start.begin(), m_start.end(), sector);
        const std::size_t i = std::size_t(next - m_start.begin()) - 1;
        return sector + 1 == m_start[i] + m_sectors[i] ? kEndOfChain : sector + 1;
    }
    if (sector == m_dirSector)
        return kEndOfChain;
    const std::uint32_t firstFat = m_dirSector + 1;
    if (sector < firstFat + m_fatSectors)
        return kFatSect;
    if (sector < firstFat + m_fatSectors + m_difatSectors)
        return kDifSect;
    return kFreeSect;
}

void CompoundFileWriter::writeHeader() {
    Bytes h;
    h.raw("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    h.zeros(16);                          // class id
    h.u16(0x003E).u16(0x0003);            // minor and major version
    h.u16(0xFFFE).u16(9).u16(6).zeros(6); // little-endian, 512-byte sectors, 64-byte mini sectors
    h.u32(0);                             // directory sectors: always 0 in version 3
    h.u32(m_fatSectors).u32(m_dirSector).u32(0).u32(kMiniStreamCutoff);
    h.u32(kEndOfChain).u32(0); // no mini allocation table
    const std::uint32_t firstFat = m_dirSector + 1;
    const std::uint32_t firstDifat = firstFat + m_fatSectors;
    h.u32(m_difatSectors ? firstDifat : kEndOfChain).u32(m_difatSectors);
    for (std::uint32_t i = 0; i < kHeaderFatSlots; ++i)
        h.u32(i < m_fatSectors ? firstFat + i : kFreeSect);
    m_out.write(h);
    m_fileBytes = h.size();
}

void CompoundFileWriter::write(std::string_view data) {
    if (m_current >= m_streams.size() || data.size() > m_streams[m_current].size - m_written)
        throw std::logic_error("more data than the stream announced");
    if (m_encrypt) {
        m_encrypted.assign(data);
        m_encrypt(m_current, m_written, m_encrypted.data(), m_encrypted.size());
        data = m_encrypted;
    }
    m_out.write(data);
    m_written += data.size();
    m_fileBytes += data.size();
}

void CompoundFileWriter::padSector() {
    static const char zeros[kSectorSize] = {};
    const std::uint64_t rest = (m_fileBytes % kSectorSize) ? kSectorSize - m_fileBytes % kSectorSize : 0;
    m_out.write(std::string_view(zeros, rest));
    m_fileBytes += rest;
}

void CompoundFileWriter::endStream() {
    const Stream& s = m_streams.at(m_current);
    if (m_written != s.size)
        throw std::logic_error("stream " + s.name + " is shorter than announced");
    static const char zeros[kSectorSize] = {};
    for (std::uint64_t rest = storedSize(s.size) - s.size; rest > 0;) {
        const std::uint64_t n = std::min<std::uint64_t>(rest, kSectorSize);
        m_out.write(std::string_view(zeros, n));
        m_fileBytes += n;
        rest -= n;
    }
    padSector();
    ++m_current;
    m_written = 0;
}

void CompoundFileWriter::finish() {
    if (m_current != m_streams.size())
        throw std::logic_error("not every stream was written");

    // Directory: the root, then the streams; the tree of the root's children is balanced.
    std::vector<std::uint32_t> sorted;
    for (std::uint32_t i = 0; i < m_streams.size(); ++i)
        sorted.push_back(i + 1);
    std::sort(sorted.begin(), sorted.end(),
              [&](std::uint32_t a, std::uint32_t b) { return nameLess(m_streams[a - 1].name, m_streams[b - 1].name); });
    std::vector<Node> nodes(m_streams.size() + 1);
    const std::uint32_t top = buildTree(sorted, 0, sorted.size(), nodes);
    Bytes dir;
    directoryEntry(dir, "Root Entry", 5, nodes[0], top, kEndOfChain, 0, m_rootClass);
    for (std::size_t i = 0; i < m_streams.size(); ++i)
        directoryEntry(dir, m_streams[i].name, 2, nodes[i + 1], kNoStream, m_start[i], storedSize(m_streams[i].size));
    while (dir.size() < kSectorSize)
        directoryEntry(dir, "", 0, Node{}, kNoStream, 0, 0);
    m_out.write(dir);

    // The allocation table, one sector at a time.
    const std::uint32_t firstFat = m_dirSector + 1;
    Bytes sector;
    for (std::uint32_t f = 0; f < m_fatSectors; ++f) {
        sector.clear();
        for (std::uint32_t e = 0; e < kEntriesPerFatSector; ++e)
            sector.u32(fatEntry(f * kEntriesPerFatSector + e));
        m_out.write(sector);
    }
    // Its index beyond the header's 109 slots: 127 table sectors and the next index sector each.
    const std::uint32_t firstDifat = firstFat + m_fatSectors;
    for (std::uint32_t d = 0; d < m_difatSectors; ++d) {
        sector.clear();
        for (std::uint32_t e = 0; e < kEntriesPerFatSector - 1; ++e) {
            const std::uint32_t fat = kHeaderFatSlots + d * (kEntriesPerFatSector - 1) + e;
            sector.u32(fat < m_fatSectors ? firstFat + fat : kFreeSect);
        }
        sector.u32(d + 1 < m_difatSectors ? firstDifat + d + 1 : kEndOfChain);
        m_out.write(sector);
    }
    static const char unused[kSectorSize] = {};
    for (std::uint64_t i = 0; i < m_freeSectors; ++i)
        m_out.write(std::string_view(unused, kSectorSize));
}

} // namespace padwright::office
