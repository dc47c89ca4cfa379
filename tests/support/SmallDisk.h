#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace padwright::test
