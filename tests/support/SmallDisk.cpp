#include "SmallDisk.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace padwright::test {

SmallDisk::SmallDisk(const QString& folder, const char* size, Mode mode) : m_folder(folder.toUtf8()) {
    QDir().mkpath(folder);
    const QByteArray options = QByteArray("size=") + size;
    m_mounted =
        ::mount("tmpfs", m_folder.constData(), "tmpfs", mode == ReadOnly ? MS_RDONLY : 0, options.constData()) == 0;
    if (!m_mounted) {
        const int error = errno;
        m_skipReason = QByteArray(mode == ReadOnly ? "mounting a read-only tmpfs needs root ("
                                                   : "mounting a small tmpfs needs root (") +
                       std::strerror(error) + ")";
    }
}

SmallDisk::~SmallDisk() {
    // Detached, so that a file a failed test left open cannot keep the disk mounted.
    if (m_mounted)
        ::umount2(m_folder.constData(), MNT_DETACH);
}

bool SmallDisk::makeReadOnly() {
    return m_mounted && ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

} // namespace padwright::test
