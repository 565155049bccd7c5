#include "thumbnailcache_p.h"

#include "veskwidgetsdebug.h"
#include "zstoragedevice.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QStandardPaths>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace Vesk
{
namespace ThumbnailCache
{
namespace
{
const QLatin1String uriKey("Thumb::URI");
const QLatin1String mtimeKey("Thumb::MTime");
const QLatin1String sizeKey("Thumb::Size");
const QLatin1String mimeTypeKey("Thumb::Mimetype");
const QLatin1String softwareKey("Software");
const QLatin1String softwarePrefix("Oprel Thumbnail Generator");

// The folder itself only: its parents are the user's cache folder and
// above, which are not ours to change.
void makePrivate(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) {
        if (!QDir().mkpath(folder)) {
            return;
        }
        ::chmod(path.constData(), 0700);
        return;
    }
    // A folder of another user (a shared or planted one) is left alone:
    // writes into it then fail instead of changing its rights.
    if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) != 0700) {
        ::chmod(path.constData(), 0700);
    }
}

QImage readChecked(QIODevice *device, const Expectation &expected)
{
    QImageReader reader(device, QByteArrayLiteral("png"));
    reader.setAutoTransform(false);
    // The size is known from the header; a foreign file that claims more
    // pixels than any size class holds is not decoded at all.
    const QSize dimensions = reader.size();
    if (!dimensions.isValid() || qint64(dimensions.width()) * dimensions.height() > MaximumPixels) {
        return QImage();
    }
    // The reader's own text() splits keys at colons, which every key of
    // the standard holds: the keys are read from the decoded picture.
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return QImage();
    }
    if (image.text(uriKey).toUtf8() != expected.uri) {
        return QImage();
    }
    bool ok = false;
    const qint64 mtime = image.text(mtimeKey).toLongLong(&ok);
    if (!ok || mtime != expected.modificationTime) {
        return QImage();
    }
    const QString size = image.text(sizeKey);
    if (!size.isEmpty()) {
        const quint64 recorded = size.toULongLong(&ok);
        if (!ok || recorded != expected.size) {
            return QImage();
        }
    }
    if (isOutdated(image.text(softwareKey), expected.thumbnailerVersion)) {
        return QImage();
    }
    return image;
}
}

QString rootPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1String("/thumbnails/");
}

int cacheSizeFor(int width, int height)
{
    const int longest = qMax(width, height);
    if (longest <= 128) {
        return 128;
    }
    if (longest <= 256) {
        return 256;
    }
    if (longest <= 512) {
        return 512;
    }
    return LargestClass;
}

QString folderFor(const QString &root, int cacheSize, int devicePixelRatio)
{
    static const struct {
        const char *folder;
        int edge;
    } classes[] = {{"normal/", 128}, {"large/", 256}, {"x-large/", 512}, {"xx-large/", 1024}};
    const qint64 needed = qint64(cacheSize) * qMax(1, devicePixelRatio);
    for (const auto &sizeClass : classes) {
        if (sizeClass.edge >= needed) {
            return root + QLatin1String(sizeClass.folder);
        }
    }
    return root;
}

void prepareFolder(const QString &root, const QString &folder)
{
    makePrivate(root);
    if (QDir::cleanPath(folder) != QDir::cleanPath(root)) {
        makePrivate(folder);
    }
}

QByteArray sourceUri(const QUrl &url)
{
    QUrl source = url;
    if (url.isLocalFile()) {
        const QString canonical = QFileInfo(url.toLocalFile()).canonicalFilePath();
        if (canonical.isEmpty()) {
            return QByteArray();
        }
        source = QUrl::fromLocalFile(canonical);
    }
    return source.toEncoded(QUrl::RemovePassword | QUrl::FullyEncoded);
}

QString fileNameFor(const QByteArray &uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QLatin1String(".png");
}

QImage load(const QString &path, const Expectation &expected)
{
    QFile file(path);
    if (expected.uri.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return QImage();
    }
    return readChecked(&file, expected);
}

QImage loadData(const QByteArray &data, const Expectation &expected)
{
    QBuffer buffer;
    buffer.setData(data);
    if (expected.uri.isEmpty() || !buffer.open(QIODevice::ReadOnly)) {
        return QImage();
    }
    return readChecked(&buffer, expected);
}

bool isOutdated(const QString &software, const QString &thumbnailerVersion)
{
    if (thumbnailerVersion.isEmpty() || !software.startsWith(softwarePrefix)) {
        return false;
    }
    const QString rest = software.mid(softwarePrefix.size()).trimmed();
    if (rest.isEmpty()) {
        return true;
    }
    const int marker = rest.lastIndexOf(QLatin1String("(v"));
    if (marker < 0) {
        return true;
    }
    // "(v3)": the text after "(v" without its closing character.
    const QString recorded = rest.mid(marker + 2).chopped(rest.size() > marker + 2 ? 1 : 0);
    return thumbnailerVersion.toUInt() > recorded.toUInt();
}

QString softwareText(const QString &name, const QString &version)
{
    QString text = softwarePrefix + QLatin1Char(' ') + name;
    if (!version.isEmpty()) {
        text += QLatin1String(" (v") + version + QLatin1Char(')');
    }
    return text;
}

bool store(QImage image, const QString &path, const Keys &keys)
{
    image.setText(uriKey, QString::fromUtf8(keys.uri));
    image.setText(mtimeKey, QString::number(keys.modificationTime));
    image.setText(sizeKey, QString::number(keys.size));
    image.setText(mimeTypeKey, keys.mimeType);
    image.setText(softwareKey, keys.software);

    // A new file beside the old one, renamed over it once complete: readers
    // see the old picture or the new one, never a part. Made 0600 from the
    // start, since a picture of a private file must never be readable by
    // others. Not synced to disk: a picture lost in a crash is rendered again.
    QTemporaryFile file(path + QLatin1String(".XXXXXX"));
    if (!file.open() || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return false;
    }
    QImageWriter writer(&file, QByteArrayLiteral("png"));
    // The fastest zlib level: a tenth larger, half the time of the default.
    writer.setQuality(80);
    if (!writer.write(image) || !file.flush()) {
        qCDebug(veskWidgetsLog) << "Cannot write the thumbnail" << path << writer.errorString();
        return false;
    }
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

ThumbnailCachePolicy policyFor(const QString &path, int deviceId, const QString &rootPath, int rootDeviceId)
{
    if (deviceId != 0 && deviceId == rootDeviceId) {
        return CacheAllowed;
    }
    const ZStorageDevice device = ZStorageDevice::forPath(path);
    if (!device.isValid()) {
        return CachePrevented;
    }
    if (!device.isEncrypted()) {
        return CacheAllowed;
    }
    const ZStorageDevice rootDevice = ZStorageDevice::forPath(rootPath);
    return rootDevice.isValid() && rootDevice.isEncrypted() ? CacheAllowed : CachePrevented;
}
}
}
