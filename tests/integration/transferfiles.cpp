/*
 * Generates a numbered block pattern and checks files against it, so that a test needs only the
 * block count to judge a large copy. Writing and checking share one generator and hold single
 * blocks in memory. Separate helpers read small files whole and make a folder on another file
 * system, which the caller has to remove.
 */
#include "transferfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TransferFiles
{
namespace
{
void fillBlock(QByteArray &block, int index)
{
    block.resize(int(BlockSize));
    auto *words = reinterpret_cast<quint64 *>(block.data());
    const int count = int(BlockSize / sizeof(quint64));
    for (int i = 0; i < count; ++i) {
        // A block has 131072 words, so the word number never reaches the block number's bits: word
        // 3 of block 2 is 0x200000003 before the XOR.
        words[i] = (quint64(index) << 32 | quint64(i)) ^ 0x9e3779b97f4a7c15ull;
    }
}
}

bool write(const QString &path, int blocks)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    QByteArray block;
    for (int i = 0; i < blocks; ++i) {
        fillBlock(block, i);
        if (file.write(block) != block.size()) {
            return false;
        }
    }
    // Buffered data may fail to reach the disk only here.
    return file.flush();
}

State check(const QString &path, int blocks)
{
    QFile file(path);
    if (!file.exists()) {
        return State::Missing;
    }
    // The size check catches extra bytes after the last block, which the loop wouldn't read.
    if (!file.open(QIODevice::ReadOnly) || file.size() != qint64(blocks) * BlockSize) {
        return State::Damaged;
    }
    QByteArray expected;
    QByteArray actual(int(BlockSize), Qt::Uninitialized);
    for (int i = 0; i < blocks; ++i) {
        fillBlock(expected, i);
        if (file.read(actual.data(), BlockSize) != BlockSize || std::memcmp(actual.constData(), expected.constData(), size_t(BlockSize)) != 0) {
            return State::Damaged;
        }
    }
    return State::Complete;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString otherFileSystemFolder(const QString &than)
{
    struct stat here;
    struct stat there;
    const QByteArray candidate("/dev/shm");
    if (::stat(QFile::encodeName(than).constData(), &here) != 0 || ::stat(candidate.constData(), &there) != 0 || here.st_dev == there.st_dev
        || ::access(candidate.constData(), W_OK) != 0) {
        return QString();
    }
    char templ[] = "/dev/shm/vesk-transfer-XXXXXX";
    const char *made = ::mkdtemp(templ);
    return made ? QFile::decodeName(made) : QString();
}
}
