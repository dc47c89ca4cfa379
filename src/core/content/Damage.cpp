#include "Damage.h"

#include "Error.h"
#include "FileFormat.h"
#include "Paths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <random>
#include <set>
#include <system_error>
#include <vector>

namespace padwright {
namespace {

constexpr std::uint64_t kDefaultZeroHead = 512;
constexpr std::uint64_t kDefaultJunk = 4096;
constexpr std::uint64_t kDefaultFlips = 8;
constexpr std::uint64_t kUntouchedHead = 512; // flips leave the head alone, so the type is still told by it

struct KindName {
    Damage::Kind kind;
    std::string_view name;
};
constexpr KindName kKindNames[] = {
    {Damage::Kind::Truncate, "truncate"}, {Damage::Kind::ZeroHead, "zero-head"}, {Damage::Kind::Junk, "junk"},
    {Damage::Kind::Flip, "flip"},         {Damage::Kind::Checksum, "checksum"},
};

std::string_view NameOf(Damage::Kind kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind)
            return k.name;
    return {};
}

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + PathUtf8(path) + "\"";
}

// The file opened for reading and writing in place.
class FileInPlace {
public:
    explicit FileInPlace(const std::filesystem::path& path) : m_path(path) {
        m_stream.open(path, std::ios::in | std::ios::out | std::ios::binary);
        if (!m_stream)
            throw Error::fromErrno(Error::Kind::CannotOpen, path, errno ? errno : EIO);
        m_stream.seekg(0, std::ios::end);
        m_size = std::uint64_t(m_stream.tellg());
    }

    std::uint64_t size() const noexcept { return m_size; }

    std::string read(std::uint64_t offset, std::size_t length) {
        std::string bytes(length, '\0');
        m_stream.seekg(std::streamoff(offset));
        m_stream.read(bytes.data(), std::streamsize(length));
        if (!m_stream)
            throw Error::fromErrno(Error::Kind::CannotRead, m_path, errno ? errno : EIO);
        return bytes;
    }

    void write(std::uint64_t offset, std::string_view bytes) {
        m_stream.seekp(std::streamoff(offset));
        m_stream.write(bytes.data(), std::streamsize(bytes.size()));
        if (!m_stream)
            throw Error::fromErrno(Error::Kind::CannotWrite, m_path, errno ? errno : EIO);
        m_size = std::max(m_size, offset + bytes.size());
    }

    void close() {
        m_stream.close();
        if (!m_stream)
            throw Error::fromErrno(Error::Kind::CannotWrite, m_path, errno ? errno : EIO);
    }

private:
    std::filesystem::path m_path;
    std::fstream m_stream;
    std::uint64_t m_size = 0;
};

std::uint32_t Get32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t Get16(std::string_view b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
std::uint64_t Get64(std::string_view b, std::size_t at) {
    return std::uint64_t(Get32(b, at)) | std::uint64_t(Get32(b, at + 4)) << 32;
}

// The four bytes of a stored CRC-32 with its lowest bit flipped: wrong for any content.
void FlipCrc(FileInPlace& file, std::uint64_t at) {
    std::string crc = file.read(at, 4);
    crc[0] = char(crc[0] ^ 1);
    file.write(at, crc);
}

[[noreturn]] void NotOfItsType(const std::filesystem::path& path, const char* what) {
    throw Error::cannotDamage("Cannot make the checksum of " + Quoted(path) + " wrong: " + what + ".", path);
}

// Numbers drawn from the seed the same way on every system: the engine is fixed by the standard,
// and so are the reductions below (unlike the standard's distributions).
class SeededBytes {
public:
    explicit SeededBytes(std::uint64_t seed) : m_engine(seed) {}
    std::uint64_t below(std::uint64_t n) { return m_engine() % n; }
    void fill(char* out, std::size_t n) {
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t v = m_engine();
            for (std::size_t k = 0; k < 8 && i + k < n; ++k)
                out[i + k] = char(v >> (8 * k));
        }
    }

private:
    std::mt19937_64 m_engine;
};

void Truncate(const std::filesystem::path& path, std::uint64_t size, std::uint64_t keep, const Damage& damage) {
    if (keep >= size && size > 0)
        throw Error::cannotDamage(damage.text() + " would cut " + Quoted(path) + " past its end: it has " +
                                      std::to_string(size) + " bytes",
                                  path);
    std::error_code ec;
    std::filesystem::resize_file(path, std::min(keep, size), ec);
    if (ec)
        throw Error(Error::Kind::CannotWrite, path, ec.message());
}

void ZeroHead(FileInPlace& file, const std::filesystem::path& path, std::uint64_t count, const Damage& damage) {
    if (count > file.size())
        throw Error::cannotDamage(damage.text() + " reaches past the end of " + Quoted(path) + ": it has " +
                                      std::to_string(file.size()) + " bytes",
                                  path);
    const std::string zeros(std::size_t(std::min<std::uint64_t>(count, 1 << 16)), '\0');
    for (std::uint64_t at = 0; at < count; at += zeros.size())
        file.write(at,
                   std::string_view(zeros).substr(0, std::size_t(std::min<std::uint64_t>(count - at, zeros.size()))));
}

void Junk(FileInPlace& file, std::uint64_t count, std::uint64_t seed) {
    SeededBytes random(seed);
    std::string chunk(std::size_t(std::min<std::uint64_t>(count, 1 << 16)), '\0');
    const std::uint64_t end = file.size();
    for (std::uint64_t done = 0; done < count; done += chunk.size()) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(count - done, chunk.size()));
        random.fill(chunk.data(), n);
        file.write(end + done, std::string_view(chunk).substr(0, n));
    }
}

void Flip(FileInPlace& file, const std::filesystem::path& path, std::uint64_t count, std::uint64_t seed,
          const Damage& damage) {
    const std::uint64_t bits = file.size() > kUntouchedHead ? (file.size() - kUntouchedHead) * 8 : 0;
    if (count > bits)
        throw Error::cannotDamage(damage.text() + " needs " + std::to_string(count) + " bits past the first " +
                                      std::to_string(kUntouchedHead) + " bytes of " + Quoted(path) + ", which has " +
                                      std::to_string(bits),
                                  path);
    // count distinct places, drawn one by one (Floyd's way): no place is flipped twice and back.
    SeededBytes random(seed);
    std::set<std::uint64_t> places;
    for (std::uint64_t j = bits - count; j < bits; ++j) {
        const std::uint64_t t = random.below(j + 1);
        places.insert(places.count(t) ? j : t);
    }
    for (auto at = places.begin(); at != places.end();) {
        const std::uint64_t byte = *at / 8;
        char mask = 0;
        for (; at != places.end() && *at / 8 == byte; ++at)
            mask = char(mask | 1 << (*at % 8));
        std::string b = file.read(kUntouchedHead + byte, 1);
        b[0] = char(b[0] ^ mask);
        file.write(kUntouchedHead + byte, b);
    }
}

} // namespace

std::string Damage::text() const {
    const std::string name(NameOf(kind));
    switch (kind) {
    case Kind::None:
    case Kind::Checksum:
        return name;
    case Kind::Truncate:
        return count ? name + ":" + std::to_string(*count) + (percent ? "%" : "") : name;
    case Kind::ZeroHead:
        return name + ":" + std::to_string(count.value_or(kDefaultZeroHead));
    case Kind::Junk:
        return name + ":" + std::to_string(count.value_or(kDefaultJunk));
    case Kind::Flip:
        return name + ":" + std::to_string(count.value_or(kDefaultFlips));
    }
    return name;
}

std::optional<Damage> ParseDamage(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    Damage damage;
    for (const KindName& k : kKindNames)
        if (k.name == name)
            damage.kind = k.kind;
    if (!damage)
        return std::nullopt;
    if (colon == std::string_view::npos)
        return damage;
    std::string_view number = text.substr(colon + 1);
    if (damage.kind == Damage::Kind::Truncate && number.ends_with('%')) {
        damage.percent = true;
        number.remove_suffix(1);
    }
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (damage.kind == Damage::Kind::Checksum || number.empty() || ec != std::errc() ||
        end != number.data() + number.size())
        return std::nullopt;
    if ((damage.percent && n >= 100) ||
        (n == 0 && (damage.kind == Damage::Kind::Junk || damage.kind == Damage::Kind::Flip)))
        return std::nullopt;
    damage.count = n;
    return damage;
}

std::uint64_t ApplyDamage(const std::filesystem::path& path, const FileFormat* format, const Damage& damage,
                          std::uint64_t seed) {
    switch (damage.kind) {
    case Damage::Kind::None:
        break;
    case Damage::Kind::Truncate: {
        std::error_code ec;
        const std::uint64_t size = std::filesystem::file_size(path, ec);
        if (ec)
            throw Error(Error::Kind::CannotOpen, path, ec.message());
        const std::uint64_t keep = !damage.count    ? size / 2
                                   : damage.percent ? size / 100 * *damage.count + size % 100 * *damage.count / 100
                                                    : *damage.count;
        Truncate(path, size, keep, damage);
        return keep;
    }
    case Damage::Kind::Checksum:
        if (!format || !format->breakChecksum)
            throw Error::cannotDamage(Quoted(path) + " is of a type without a checksum", path);
        format->breakChecksum(path);
        break;
    case Damage::Kind::ZeroHead:
    case Damage::Kind::Junk:
    case Damage::Kind::Flip: {
        FileInPlace file(path);
        if (damage.kind == Damage::Kind::ZeroHead)
            // A file shorter than the default head is zeroed whole; a head asked for must fit.
            ZeroHead(file, path, damage.count.value_or(std::min(kDefaultZeroHead, file.size())), damage);
        else if (damage.kind == Damage::Kind::Junk)
            Junk(file, damage.count.value_or(kDefaultJunk), seed);
        else
            Flip(file, path, damage.count.value_or(kDefaultFlips), seed, damage);
        file.close();
        return file.size();
    }
    }
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

void BreakZipCrc(const std::filesystem::path& path) {
    FileInPlace file(path);
    // The end of the central directory: its record is 22 bytes and its comment as long as it says.
    const std::uint64_t size = file.size();
    const std::size_t tailLength = std::size_t(std::min<std::uint64_t>(size, 22 + 0xFFFF));
    const std::string tail = file.read(size - tailLength, tailLength);
    std::size_t end = std::string::npos;
    for (std::size_t at = tailLength >= 22 ? tailLength - 22 + 1 : 0; at-- > 0;)
        if (Get32(tail, at) == 0x06054b50 && at + 22 + Get16(tail, at + 20) == tailLength) {
            end = at;
            break;
        }
    if (end == std::string::npos)
        NotOfItsType(path, "it has no end of a ZIP central directory");
    std::uint64_t directory = Get32(tail, end + 16);
    if (directory == 0xFFFFFFFF && end >= 20 && Get32(tail, end - 20) == 0x07064b50) {
        const std::string record = file.read(Get64(tail, end - 20 + 8), 56);
        directory = Get64(record, 48);
    }
    if (directory + 46 > size)
        NotOfItsType(path, "its central directory lies past its end");
    const std::string central = file.read(directory, 46);
    if (Get32(central, 0) != 0x02014b50)
        NotOfItsType(path, "it has no central directory record where its end says");
    std::uint64_t local = Get32(central, 42);
    if (local == 0xFFFFFFFF) {
        // The Zip64 extra field holds the sizes that did not fit before the offset.
        const std::string extra = file.read(directory + 46 + Get16(central, 28), Get16(central, 30));
        std::size_t skip = (Get32(central, 24) == 0xFFFFFFFF ? 8 : 0) + (Get32(central, 20) == 0xFFFFFFFF ? 8 : 0);
        for (std::size_t at = 0; at + 4 <= extra.size(); at += 4 + Get16(extra, at + 2))
            if (Get16(extra, at) == 0x0001 && at + 4 + skip + 8 <= extra.size()) {
                local = Get64(extra, at + 4 + skip);
                break;
            }
    }
    if (local + 30 > size || Get32(file.read(local, 4), 0) != 0x04034b50)
        NotOfItsType(path, "its first entry has no local header where the central directory says");
    if (Get16(central, 10) == 99) {
        // AES (AE-2) keeps no CRC-32 of the data: its authentication code, the last 10 bytes of the
        // entry's data, checks it instead.
        const std::string header = file.read(local, 30);
        const std::uint64_t compressed = Get32(central, 20);
        const std::uint64_t dataEnd = local + 30 + Get16(header, 26) + Get16(header, 28) + compressed;
        if (compressed == 0xFFFFFFFF || compressed < 10 || dataEnd > size)
            NotOfItsType(path, "its first entry's authentication code lies past its end");
        FlipCrc(file, dataEnd - 10);
    } else {
        FlipCrc(file, directory + 16);
        FlipCrc(file, local + 14);
        // An entry with a data descriptor (flag bit 3) holds its CRC-32 a third time, after its data.
        const std::string header = file.read(local, 30);
        const std::uint64_t compressed = Get32(central, 20);
        const std::uint64_t descriptor = local + 30 + Get16(header, 26) + Get16(header, 28) + compressed;
        if ((Get16(central, 8) & 8) != 0 && compressed != 0xFFFFFFFF && descriptor + 8 <= size &&
            Get32(file.read(descriptor, 4), 0) == 0x08074b50)
            FlipCrc(file, descriptor + 4);
    }
    file.close();
}

void BreakPdfXref(const std::filesystem::path& path) {
    FileInPlace file(path);
    const std::size_t tailLength = std::size_t(std::min<std::uint64_t>(file.size(), 1024));
    const std::uint64_t tailAt = file.size() - tailLength;
    std::string tail = file.read(tailAt, tailLength);
    const std::size_t keyword = tail.rfind("startxref");
    std::size_t digits = keyword == std::string::npos ? keyword : tail.find_first_of("0123456789", keyword + 9);
    if (digits == std::string::npos)
        NotOfItsType(path, "it has no startxref offset");
    std::size_t last = digits;
    while (last + 1 < tail.size() && tail[last + 1] >= '0' && tail[last + 1] <= '9')
        ++last;
    // The last digit one off, the length of the number and of the file kept.
    tail[last] = tail[last] == '9' ? '8' : char(tail[last] + 1);
    file.write(tailAt + last, std::string_view(tail).substr(last, 1));
    file.close();
}

void BreakGzipCrc(const std::filesystem::path& path) {
    FileInPlace file(path);
    if (file.size() < 18 || file.read(0, 2) != "\x1f\x8b")
        NotOfItsType(path, "it is no gzip stream");
    FlipCrc(file, file.size() - 8);
    file.close();
}

} // namespace padwright
