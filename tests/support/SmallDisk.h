#pragma once

#include "platform/File.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <cstdint>

namespace padwright::test {

// A tmpfs of a given size mounted on a folder (made when missing) for the life of the object: a disk
// that fills up, or a read-only one, for the refusals that file modes cannot show when the tests run
// as root. The destructor unmounts it, so a failing assertion leaves nothing mounted. Mounting needs
// root; where it is not possible the test skips:
//     const SmallDisk disk(mnt, "256k");
//     if (!disk.mounted())
//         QSKIP(disk.skipReason());
class SmallDisk {
public:
    enum Mode { Writable, ReadOnly };

    // size as the tmpfs option takes it ("64k", "256k").
    SmallDisk(const QString& folder, const char* size, Mode mode = Writable);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Why the disk is not mounted, for QSKIP.
    const char* skipReason() const { return m_skipReason.constData(); }
    // Makes the mounted disk read-only; what was written on it stays.
    bool makeReadOnly();

private:
    QByteArray m_folder;
    QByteArray m_skipReason;
    bool m_mounted = false;
};

// The file layer failing on cue for the life of the object, as a full or read-only disk would but
// without root, with the system's own texts for the errno values:
//     const FailingWrites full(4096);                          // "No space left on device"
//     const FailingWrites readOnly(FailingWrites::OnCreate{}); // "Read-only file system"
class FailingWrites {
public:
    struct OnCreate {
        int errnum = EROFS;
    };
    explicit FailingWrites(std::uint64_t afterBytes, int errnum = ENOSPC) {
        platform::WriteFault::failWritesAfter(afterBytes, errnum);
    }
    explicit FailingWrites(OnCreate create) { platform::WriteFault::failCreation(create.errnum); }
    ~FailingWrites() { platform::WriteFault::clear(); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
};

} // namespace padwright::test
