// The thumbnail cache: its folders and rights, what a picture must say to
// be used, what is written, and the per-device policy. The pictures come
// from the stand-in thumbnail worker, whose request log shows whether the
// cache served an item.

#include "previewfixture.h"
#include "previewjob.h"
#include "thumbnailcache_p.h"
#include "vesktest.h"
#include "zstoragedevice.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace PreviewFixture;
using namespace Vesk;

namespace
{
const QString scriptType = QStringLiteral("application/x-vt-script");

int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

dev_t deviceOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(0);
}

QString textOf(const QString &png, const QString &key)
{
    return QImage(png, "png").text(key);
}

// Rewrites one key of a cached picture (or drops it, for a null value).
void rewriteKey(const QString &png, const QString &key, const QString &value)
{
    QImageReader reader(png, "png");
    QImage image = reader.read();
    QImage copy(image.size(), image.format());
    copy.fill(Qt::black);
    for (const QString &existing : image.textKeys()) {
        if (existing != key) {
            copy.setText(existing, image.text(existing));
        }
    }
    if (!value.isNull()) {
        copy.setText(key, value);
    }
    QVERIFY(copy.save(png, "PNG"));
}
}

class tst_PreviewCache : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_log;
    const QStringList m_enabled{QStringLiteral("vt_script"), QStringLiteral("vt_nocache"), QStringLiteral("vt_seq")};

    QString source(const QString &name, int width = 40, int height = 30)
    {
        const QString path = m_dir.filePath(name);
        writeScript(path, pictureScript(width, height));
        return path;
    }
    PreviewOutcome preview(const QString &path, int size = 96, const QString &mimeType = QString())
    {
        return run(Vesk::filePreview(ZFileItemList{localItem(path, mimeType.isEmpty() ? scriptType : mimeType)}, size, size, 0, 70, true, true, &m_enabled));
    }
    int requestCount() const
    {
        return requests(m_log).size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_log = m_dir.filePath(QStringLiteral("requests.log"));
        qputenv("VESKTEST_THUMBNAIL_LOG", QFile::encodeName(m_log));
        // The suite's sources and the cache share one file system, so the
        // cache is allowed without asking the storage library.
        QCOMPARE(deviceOf(m_dir.path()), deviceOf(VeskTest::testHome()));
    }

    void init()
    {
        QFile::remove(m_log);
        QDir(ThumbnailCache::rootPath()).removeRecursively();
        ZStorageDevice::setResolverForTesting({});
    }

    void sizeClasses_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<int>("cacheSize");
        QTest::addColumn<QString>("folder");

        QTest::newRow("96x96 at 1") << 96 << 96 << 1 << 128 << "normal/";
        QTest::newRow("128x64 at 2") << 128 << 64 << 2 << 128 << "large/";
        QTest::newRow("200x150 at 2") << 200 << 150 << 2 << 256 << "x-large/";
        QTest::newRow("512x100 at 2") << 512 << 100 << 2 << 512 << "xx-large/";
        QTest::newRow("600x600 at 2") << 600 << 600 << 2 << 1024 << "";
    }
    void sizeClasses()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, ratio);
        QFETCH(int, cacheSize);
        QFETCH(QString, folder);

        QCOMPARE(ThumbnailCache::cacheSizeFor(width, height), cacheSize);
        QCOMPARE(ThumbnailCache::folderFor(ThumbnailCache::rootPath(), cacheSize, ratio), ThumbnailCache::rootPath() + folder);

        const QString file = source(QStringLiteral("classed"));
        auto *job = Vesk::filePreview(ZFileItemList{localItem(file, scriptType)}, width, height, 0, 70, true, true, &m_enabled);
        job->setDevicePixelRatio(ratio);
        QCOMPARE(run(job).previews.size(), 1);
        QCOMPARE(requests(m_log).value(0).value("metaData").toObject().value("width").toString(), QString::number(cacheSize));

        const QString picture = cacheFileOf(file, folder);
        QVERIFY2(QFile::exists(picture), qPrintable(picture));
        QCOMPARE(modeOf(ThumbnailCache::rootPath()), 0700);
        QCOMPARE(modeOf(ThumbnailCache::rootPath() + folder), 0700);
        QCOMPARE(modeOf(picture), 0600);
    }

    void existingFoldersAreTightened()
    {
        const QString root = ThumbnailCache::rootPath();
        QVERIFY(QDir().mkpath(root + "normal"));
        ::chmod(QFile::encodeName(root).constData(), 0755);
        ::chmod(QFile::encodeName(root + "normal").constData(), 0777);
        const QString file = source(QStringLiteral("tight"));
        // An older picture readable by everyone is replaced by a private one.
        const QString picture = cacheFileOf(file, "normal/");
        QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(picture, "PNG"));
        ::chmod(QFile::encodeName(picture).constData(), 0644);

        QCOMPARE(preview(file).previews.size(), 1);
        QCOMPARE(modeOf(root), 0700);
        QCOMPARE(modeOf(root + "normal"), 0700);
        QCOMPARE(modeOf(picture), 0600);
    }

    void storedThenServed()
    {
        const QString file = source(QStringLiteral("served"), 80, 60);
        const PreviewOutcome first = preview(file);
        QCOMPARE(first.previews.size(), 1);
        QCOMPARE(requestCount(), 1);

        const QString picture = cacheFileOf(file, "normal/");
        const QFileInfo info(file);
        QCOMPARE(QFileInfo(picture).fileName(),
                 QString::fromLatin1(QCryptographicHash::hash(QUrl::fromLocalFile(info.canonicalFilePath()).toEncoded(), QCryptographicHash::Md5).toHex()) + ".png");
        QCOMPARE(textOf(picture, "Thumb::URI"), QUrl::fromLocalFile(info.canonicalFilePath()).toString(QUrl::FullyEncoded));
        QCOMPARE(textOf(picture, "Thumb::MTime"), QString::number(info.lastModified().toSecsSinceEpoch()));
        QCOMPARE(textOf(picture, "Thumb::Size"), QString::number(info.size()));
        QCOMPARE(textOf(picture, "Thumb::Mimetype"), scriptType);
        QCOMPARE(textOf(picture, "Software"), QStringLiteral("Oprel Thumbnail Generator Test script (v3)"));

        const PreviewOutcome second = preview(file);
        QCOMPARE(second.events, QStringList{"preview served"});
        QCOMPARE(requestCount(), 1);
        QCOMPARE(second.previews.first().pixmap.size(), QSize(80, 60));
    }

    void linkSharesItsTargetsPicture()
    {
        const QString target = source(QStringLiteral("target"));
        const QString link = m_dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(target, link));
        QCOMPARE(preview(link).previews.size(), 1);
        QCOMPARE(cacheFileOf(link, "normal/"), cacheFileOf(target, "normal/"));
        QCOMPARE(preview(target).previews.size(), 1);
        QCOMPARE(requestCount(), 1);
        QCOMPARE(QDir(ThumbnailCache::rootPath() + "normal").entryList(QDir::Files).size(), 1);
    }

    void staleness_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // null: the key is dropped
        QTest::addColumn<bool>("served");

        QTest::newRow("untouched") << "Thumb::Size" << "keep" << true;
        QTest::newRow("time one second off") << "Thumb::MTime" << "+1" << false;
        QTest::newRow("no size") << "Thumb::Size" << QString() << true;
        QTest::newRow("other size") << "Thumb::Size" << "1" << false;
        QTest::newRow("other URI") << "Thumb::URI" << "file:///elsewhere" << false;
        QTest::newRow("no time") << "Thumb::MTime" << QString() << false;
        QTest::newRow("made by version 2") << "Software" << "Oprel Thumbnail Generator Test script (v2)" << false;
        QTest::newRow("made by version 3") << "Software" << "Oprel Thumbnail Generator Test script (v3)" << true;
        QTest::newRow("made by version 4") << "Software" << "Oprel Thumbnail Generator Test script (v4)" << true;
        QTest::newRow("made by no version") << "Software" << "Oprel Thumbnail Generator Test script" << false;
        QTest::newRow("made by another program") << "Software" << "Some viewer 1.0" << true;
        QTest::newRow("corrupt file") << "" << "corrupt" << false;
        QTest::newRow("truncated file") << "" << "truncated" << false;
    }
    void staleness()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, served);

        const QString file = source(QStringLiteral("stale"));
        QCOMPARE(preview(file).previews.size(), 1);
        const QString picture = cacheFileOf(file, "normal/");
        if (value == "corrupt" || value == "truncated") {
            QFile png(picture);
            QVERIFY(png.open(QIODevice::ReadWrite));
            const QByteArray bytes = png.readAll();
            png.resize(0);
            png.seek(0);
            png.write(value == "corrupt" ? QByteArray(bytes.size(), 'x') : bytes.left(bytes.size() / 2));
        } else if (value == "+1") {
            rewriteKey(picture, key, QString::number(textOf(picture, key).toLongLong() + 1));
        } else if (value != "keep") {
            rewriteKey(picture, key, value);
        }

        const PreviewOutcome second = preview(file);
        QCOMPARE(second.events, QStringList{"preview stale"});
        QCOMPARE(requestCount(), served ? 1 : 2);
        if (!served) {
            // Rendered again and written back whole.
            QCOMPARE(textOf(picture, "Software"), QStringLiteral("Oprel Thumbnail Generator Test script (v3)"));
        }
    }

    void versionCheck_data()
    {
        QTest::addColumn<QString>("software");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("outdated");

        const QString v3 = QStringLiteral("Oprel Thumbnail Generator Images (v3)");
        QTest::newRow("older than 4") << v3 << "4" << true;
        QTest::newRow("same as 3") << v3 << "3" << false;
        QTest::newRow("newer than 2") << v3 << "2" << false;
        QTest::newRow("plug-in without version") << v3 << "" << false;
        QTest::newRow("picture without version") << "Oprel Thumbnail Generator Images" << "1" << true;
        QTest::newRow("prefix only") << "Oprel Thumbnail Generator " << "1" << true;
        QTest::newRow("no number") << "Oprel Thumbnail Generator Images (vx)" << "1" << true;
        QTest::newRow("last marker counts") << "Oprel Thumbnail Generator A (v9) (v1)" << "2" << true;
        QTest::newRow("foreign program") << "Other (v1)" << "5" << false;
        QTest::newRow("lower-case prefix") << "oprel thumbnail generator (v1)" << "5" << false;
    }
    void versionCheck()
    {
        QFETCH(QString, software);
        QFETCH(QString, version);
        QFETCH(bool, outdated);
        QCOMPARE(ThumbnailCache::isOutdated(software, version), outdated);
    }

    void foreignFilesAreMisses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray hugeHeader = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray::fromHex("00004e2000004e200806000000");
        hugeHeader += QByteArray(4, '\0');
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a PNG") << QByteArray("GIF89a....");
        QTest::newRow("PNG signature only") << QByteArray::fromHex("89504e470d0a1a0a");
        QTest::newRow("20000x20000 header") << hugeHeader;
    }
    void foreignFilesAreMisses()
    {
        QFETCH(QByteArray, bytes);
        ThumbnailCache::Expectation expected;
        expected.uri = "file:///x";
        QVERIFY(ThumbnailCache::loadData(bytes, expected).isNull());
    }

    void oversizedPictureIsNotDecoded()
    {
        // A well-formed picture that claims more pixels than any class holds.
        QImage image(4097, 4097, QImage::Format_Mono);
        image.fill(0);
        image.setText("Thumb::URI", "file:///x");
        image.setText("Thumb::MTime", "5");
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(QImageWriter(&buffer, "png").write(image));
        ThumbnailCache::Expectation expected;
        expected.uri = "file:///x";
        expected.modificationTime = 5;
        QVERIFY(ThumbnailCache::loadData(bytes, expected).isNull());
        image = image.copy(0, 0, 64, 64);
        image.setText("Thumb::URI", "file:///x");
        image.setText("Thumb::MTime", "5");
        bytes.clear();
        buffer.seek(0);
        QVERIFY(QImageWriter(&buffer, "png").write(image));
        QCOMPARE(ThumbnailCache::loadData(bytes, expected).size(), QSize(64, 64));
    }

    void sourceUriHasNoPassword()
    {
        QCOMPARE(ThumbnailCache::sourceUri(QUrl("sftp://user:secret@host/a b.png")), QByteArray("sftp://user@host/a%20b.png"));
        QCOMPARE(ThumbnailCache::sourceUri(QUrl::fromLocalFile(m_dir.filePath("missing"))), QByteArray());
    }

    void nothingStored_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("inside the cache root") << "inside";
        QTest::newRow("sequence index") << "sequence";
        QTest::newRow("plug-in says no") << "nocache";
        QTest::newRow("not saving") << "scale only";
    }
    void nothingStored()
    {
        QFETCH(QString, why);
        QString file = source(QStringLiteral("kept"));
        QString mimeType = scriptType;
        if (why == "inside") {
            QVERIFY(QDir().mkpath(ThumbnailCache::rootPath() + "normal"));
            const QString inside = ThumbnailCache::rootPath() + "normal/picture";
            QVERIFY(QFile::copy(file, inside));
            file = inside;
        } else if (why == "nocache") {
            mimeType = QStringLiteral("image/x-vt-nocache");
        } else if (why == "sequence") {
            mimeType = QStringLiteral("image/x-vt-seq");
        }
        for (int round = 1; round <= 2; ++round) {
            auto *job = Vesk::filePreview(ZFileItemList{localItem(file, mimeType)}, 96, 96, 0, 70, true, true, &m_enabled);
            if (why == "sequence") {
                job->setSequenceIndex(1);
            } else if (why == "scale only") {
                job->setScaleType(PreviewJob::ScaleOnly);
            }
            QCOMPARE(run(job).previews.size(), 1);
            // Rendered every time: nothing is served from the cache either.
            QCOMPARE(requestCount(), round);
        }
        const QStringList written = QDir(ThumbnailCache::rootPath() + "normal").entryList(QDir::Files);
        QCOMPARE(written, why == "inside" ? QStringList{"picture"} : QStringList());
    }

    void policyThroughTheStorageLibrary_data()
    {
        QTest::addColumn<bool>("sourceValid");
        QTest::addColumn<bool>("sourceEncrypted");
        QTest::addColumn<bool>("rootValid");
        QTest::addColumn<bool>("rootEncrypted");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("unknown device") << false << false << true << false << false;
        QTest::newRow("plain device") << true << false << true << false << true;
        QTest::newRow("encrypted, plain cache") << true << true << true << false << false;
        QTest::newRow("encrypted, unknown cache") << true << true << false << false << false;
        QTest::newRow("encrypted, encrypted cache") << true << true << true << true << true;
    }
    void policyThroughTheStorageLibrary()
    {
        QFETCH(bool, sourceValid);
        QFETCH(bool, sourceEncrypted);
        QFETCH(bool, rootValid);
        QFETCH(bool, rootEncrypted);
        QFETCH(bool, allowed);

        const QString root = ThumbnailCache::rootPath();
        QStringList asked;
        ZStorageDevice::setResolverForTesting([&](const QString &path) {
            asked.append(path);
            const bool isRoot = path.startsWith(root);
            if (!(isRoot ? rootValid : sourceValid)) {
                return ZStorageDevice();
            }
            return ZStorageDevice(QStringLiteral("/dev/test"), QStringLiteral("/"), isRoot ? rootEncrypted : sourceEncrypted);
        });
        // Another device than the root's (the ids differ), same answers for every path.
        QCOMPARE(ThumbnailCache::policyFor(m_dir.path(), 7, root, 8), allowed ? CacheAllowed : CachePrevented);
        QCOMPARE(asked.first(), m_dir.path());
        // The root's own device needs no question.
        asked.clear();
        QCOMPARE(ThumbnailCache::policyFor(m_dir.path(), 8, root, 8), CacheAllowed);
        QVERIFY(asked.isEmpty());
    }

    void unknownDeviceIsPrevented()
    {
        // A source on another file system than the cache, one that the
        // storage library cannot tell about (a memory file system): its
        // pictures are neither asked to be cached nor stored.
        const QString shm = QStringLiteral("/dev/shm");
        if (!QFileInfo(shm).isWritable() || deviceOf(shm) == deviceOf(VeskTest::testHome()) || ZStorageDevice::forPath(shm).isValid()) {
            QSKIP("needs a writable /dev/shm on a memory file system of its own");
        }
        QTemporaryDir elsewhere(shm + QStringLiteral("/vesk-preview-XXXXXX"));
        QVERIFY(elsewhere.isValid());
        const QString file = elsewhere.filePath(QStringLiteral("away"));
        writeScript(file, pictureScript(20, 20));
        const QString here = source(QStringLiteral("here"));

        // One job, two devices: the first item's policy is not the second's.
        const PreviewOutcome outcome =
            run(Vesk::filePreview(ZFileItemList{localItem(file, scriptType), localItem(here, scriptType)}, 96, 96, 0, 70, true, true, &m_enabled));
        QCOMPARE(outcome.events, (QStringList{"preview away", "preview here"}));
        const QList<QJsonObject> asked = requests(m_log);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0).value("metaData").toObject().value("cache").toString(), QStringLiteral("0"));
        QCOMPARE(asked.at(1).value("metaData").toObject().value("cache").toString(), QStringLiteral("1"));
        QVERIFY(!QFile::exists(cacheFileOf(file, "normal/")));
        QVERIFY(QFile::exists(cacheFileOf(here, "normal/")));
    }
};

int main(int argc, char **argv)
{
    VeskTest::setupTestEnvironment();
    PreviewFixture::registerTestMimeTypes();
    QGuiApplication app(argc, argv);
    tst_PreviewCache test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_previewcache.moc"
