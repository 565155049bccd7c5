#ifndef VESKTEST_SMALLFILESYSTEM_H
#define VESKTEST_SMALLFILESYSTEM_H

#include <QByteArray>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VeskTest
{
/**
 * A small tmpfs mounted on @p folder for one test, where a full disk, a
 * second file system or a busy mount point is wanted. Only root may mount:
 * elsewhere isMounted() is false and the test skips. The folder is made
 * when missing and removed again with the mount.
 */
class SmallFileSystem
{
public:
    SmallFileSystem(const QByteArray &folder, int kib)
        : m_folder(folder)
    {
        m_madeFolder = ::mkdir(m_folder.constData(), 0755) == 0;
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted) {
            ::umount2(m_folder.constData(), MNT_DETACH);
        }
        if (m_madeFolder) {
            ::rmdir(m_folder.constData());
        }
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const
    {
        return m_mounted;
    }

private:
    QByteArray m_folder;
    bool m_madeFolder = false;
    bool m_mounted = false;
};
}

#endif
