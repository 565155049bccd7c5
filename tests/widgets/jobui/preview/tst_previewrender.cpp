// Real files end to end: the thumbnail worker in its own process with the
// image thumbnailer, through the preview job and on its own, and the cached
// pictures as another reader of the shared cache sees them.

#ifdef VESK_HAVE_GDKPIXBUF
// Before any Qt header: GLib names fields "signals".
#include <gdk-pixbuf/gdk-pixbuf.h>
#endif

#include "previewfixture.h"
#include "previewjob.h"
#include "storedtransferjob.h"
#include "thumbnailcache_p.h"
#include "veskerror.h"
#include "vesktest.h"

#include <QBuffer>
#include <QDataStream>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace PreviewFixture;

namespace
{
// Yellow fills the left half of the top third and dark blue the rest. The format has no alpha
// channel, so the same picture can be written as PNG or as JPEG.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::darkBlue);
    painter.fillRect(QRect(0, 0, width / 2, height / 3), Qt::yellow);
    return image;
}

// The format is given outright instead of being taken from the file name. A false result fails the
// QVERIFY in initTestCase.
bool writeImage(const QString &path, const QImage &image, const char *format)
{
    QImageWriter writer(path, format);
    return writer.write(image);
}

// A JPEG whose EXIF orientation (tag 0x0112) says "turn right" (6).
QByteArray turnedJpeg(const QImage &image)
{
    // Encodes an ordinary JPEG in memory and then splices one metadata segment into it, since the
    // image writer is not asked for an orientation.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    const QByteArray tiff = QByteArray::fromHex("49492a0008000000" "0100" "120103000100000006000000" "00000000");
    // The size 6 is spelled out because the text ends in two zero bytes, at which a plain C string
    // conversion would stop.
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    // The length field of a JPEG segment counts its own two bytes but not the marker. Here 6 + 26
    // bytes of data make 32, so 34 is stored, high byte first: 0x00, 0x22.
    const int length = app1.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(app1);
    // The first two bytes are the JPEG start marker. The segment goes directly behind it, and the
    // rest of the encoded picture follows unchanged.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// What came back from one request. An error of 0 means success and a picture; after a failure the
// image stays null.
struct WorkerAnswer {
    int error = 0;
    QString errorText;
    QImage image;
};

// Sends one request straight to the worker, without the preview job. The file is the URL's path,
// and everything else about the request travels as metadata.
WorkerAnswer askWorker(const QString &path, const QMap<QString, QString> &metaData)
{
    QUrl url;
    url.setScheme(QStringLiteral("thumbnail"));
    // Setting the path separately keeps characters such as # or ? in a file name from being parsed
    // as parts of a URL.
    url.setPath(path);
    Vesk::StoredTransferJob *job = Vesk::storedGet(url, Vesk::NoReload, Vesk::HideProgress);
    job->addMetaData(metaData);
    WorkerAnswer answer;
    if (!job->exec()) {
        answer.error = job->error();
        answer.errorText = job->errorText();
        return answer;
    }
    // The reply body is a QImage in QDataStream form, so it has to be read back with the stream
    // operator and not as a picture file.
    QDataStream stream(job->data());
    stream >> answer.image;
    return answer;
}

// A complete, valid request whose values are all strings. The rows of workerAnswers each change a
// little of it, so a refusal can be put down to that change.
QMap<QString, QString> request(const QString &plugin = QStringLiteral("imagethumbnail"), int size = 128)
{
    return {{"mimeType", "image/png"}, {"width", QString::number(size)}, {"height", QString::number(size)}, {"plugin", plugin}, {"devicePixelRatio", "1"}};
}
}

class tst_PreviewRender : public QObject
{
    Q_OBJECT

private:
    // Filled once by initTestCase and then shared by the tests; the directory goes away with the
    // test object.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(writeImage(m_dir.filePath("wide.png"), photo(300, 200), "png"));
        QVERIFY(writeImage(m_dir.filePath("photo.jpg"), photo(1920, 1080), "jpeg"));
        QVERIFY(VeskTest::writeFile(m_dir.filePath("turned.jpg"), turnedJpeg(photo(400, 200))));
        // Begins with the PNG signature and goes on with 300 letters z, so the file looks like a
        // PNG at its start but cannot be decoded.
        QVERIFY(VeskTest::writeFile(m_dir.filePath("corrupt.png"), QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(300, 'z')));
        // A header that claims 30000 × 30000 pixels and no pixel data.
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
        // In a PNG, 8 signature bytes, 4 length bytes and 4 type bytes come before the width,
        // which puts it at offset 16. Width and height take 4 bytes each, and 0x7530 is 30000.
        png.replace(16, 8, QByteArray::fromHex("0000753000007530"));
        QVERIFY(VeskTest::writeFile(m_dir.filePath("huge.png"), png));
    }

    void previewsOfRealFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QSize>("size");

        // The longer side fills the 128 box and the other follows, rounded down: 200 × 128 / 300 =
        // 85.3 gives 85, and 1080 × 128 / 1920 gives 72.
        QTest::newRow("png") << "wide.png" << "image/png" << QSize(128, 85);
        QTest::newRow("jpeg") << "photo.jpg" << "image/jpeg" << QSize(128, 72);
        // The 400 × 200 picture counts as 200 × 400 once turned, so the height becomes 128 and the
        // width 64. Ignoring the orientation would give 128 × 64.
        QTest::newRow("turned jpeg") << "turned.jpg" << "image/jpeg" << QSize(64, 128);
    }
    void previewsOfRealFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, mimeType);
        QFETCH(QSize, size);

        const QString path = m_dir.filePath(name);
        const QStringList enabled{QStringLiteral("imagethumbnail")};
        for (int round = 0; round < 2; ++round) {
            // The second round comes from the cache.
            const PreviewOutcome outcome = run(Vesk::filePreview(ZFileItemList{localItem(path, mimeType)}, 128, 128, 0, 70, true, true, &enabled));
            // The whole event list is compared, so a failure or a second preview for the same file
            // would show up here too.
            QCOMPARE(outcome.events, QStringList{"preview " + name});
            QCOMPARE(outcome.previews.first().pixmap.size(), size);
        }
        QVERIFY(QFile::exists(cacheFileOf(path, "normal/")));
    }

    void anotherReaderSeesTheKeys()
    {
#ifndef VESK_HAVE_GDKPIXBUF
        QSKIP("built without GdkPixbuf");
#else
        const QString path = m_dir.filePath("photo.jpg");
        const QStringList enabled{QStringLiteral("imagethumbnail")};
        // Makes sure the cached picture exists even when this test function is run by itself.
        QCOMPARE(run(Vesk::filePreview(ZFileItemList{localItem(path, "image/jpeg")}, 128, 128, 0, 70, true, true, &enabled)).previews.size(), 1);

        GError *error = nullptr;
        GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(QFile::encodeName(cacheFileOf(path, "normal/")).constData(), &error);
        // GdkPixbuf fills in the error when it returns null, and the message then explains the
        // failure.
        QVERIFY2(pixbuf, error ? error->message : "no picture");
        const QFileInfo info(path);
        // GdkPixbuf hands out PNG text entries as options with the prefix "tEXt::". The address is
        // that of the canonical path, with links resolved, in fully encoded form.
        QCOMPARE(QString::fromUtf8(gdk_pixbuf_get_option(pixbuf, "tEXt::Thumb::URI")),
                 QUrl::fromLocalFile(info.canonicalFilePath()).toString(QUrl::FullyEncoded));
        QCOMPARE(QString::fromUtf8(gdk_pixbuf_get_option(pixbuf, "tEXt::Thumb::MTime")), QString::number(info.lastModified().toSecsSinceEpoch()));
        QCOMPARE(gdk_pixbuf_get_width(pixbuf), 128);
        // The caller owns the pixbuf that gdk_pixbuf_new_from_file returned.
        g_object_unref(pixbuf);
#endif
    }

    void workerAnswers_data()
    {
        QTest::addColumn<QString>("name");
        // Metadata laid over request(): a key already there is replaced, a new one such as
        // sequence-index is added.
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorPart");
        // An invalid size stands for a request that must bring no picture.
        QTest::addColumn<QSize>("size");

        QTest::newRow("png") << "wide.png" << QVariantMap() << 0 << "" << QSize(128, 85);
        // The ratio doubles the box to 256, and 200 × 256 / 300 = 170.7 is rounded down to 170.
        QTest::newRow("ratio 2") << "wide.png" << QVariantMap{{"devicePixelRatio", "2"}} << 0 << "" << QSize(256, 170);
        // A picture smaller than the 512 box keeps its 300 × 200 pixels instead of being enlarged.
        QTest::newRow("small stays small") << "wide.png" << QVariantMap{{"width", "512"}, {"height", "512"}} << 0 << "" << QSize(300, 200);
        QTest::newRow("missing file") << "missing.png" << QVariantMap() << int(Vesk::ERR_DOES_NOT_EXIST) << "missing.png" << QSize();
        QTest::newRow("corrupt file") << "corrupt.png" << QVariantMap() << int(Vesk::ERR_CANNOT_READ) << "corrupt.png" << QSize();
        QTest::newRow("too many pixels") << "huge.png" << QVariantMap() << int(Vesk::ERR_CANNOT_READ) << "huge.png" << QSize();
        QTest::newRow("unknown plug-in") << "wide.png" << QVariantMap{{"plugin", "nosuchthumbnail"}} << int(Vesk::ERR_INTERNAL) << "nosuchthumbnail" << QSize();
        // This plug-in is named by its path and is a library of another kind, so the request has
        // to end in an error.
        QTest::newRow("not a thumbnailer") << "wide.png" << QVariantMap{{"plugin", VeskTest::pluginDir() + "/brix5/vesk/vesk_file.so"}} << int(Vesk::ERR_INTERNAL)
                                           << "vesk_file.so" << QSize();
        QTest::newRow("no plug-in") << "wide.png" << QVariantMap{{"plugin", ""}} << int(Vesk::ERR_INTERNAL) << "" << QSize();
        // From here on the numbers are malformed or out of range, and the request is refused
        // instead of being carried out with some other value.
        QTest::newRow("bad width") << "wide.png" << QVariantMap{{"width", "12x"}} << int(Vesk::ERR_INTERNAL) << "" << QSize();
        QTest::newRow("huge size") << "wide.png" << QVariantMap{{"width", "100000"}} << int(Vesk::ERR_INTERNAL) << "" << QSize();
        QTest::newRow("bad ratio") << "wide.png" << QVariantMap{{"devicePixelRatio", "-1"}} << int(Vesk::ERR_INTERNAL) << "" << QSize();
        QTest::newRow("bad sequence index") << "wide.png" << QVariantMap{{"sequence-index", "nan"}} << int(Vesk::ERR_INTERNAL) << "" << QSize();
    }
    void workerAnswers()
    {
        QFETCH(QString, name);
        QFETCH(QVariantMap, changes);
        QFETCH(int, error);
        QFETCH(QString, errorPart);
        QFETCH(QSize, size);

        QMap<QString, QString> metaData = request();
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
            metaData.insert(it.key(), it.value().toString());
        }
        const WorkerAnswer answer = askWorker(m_dir.filePath(name), metaData);
        QCOMPARE(answer.error, error);
        // An empty errorPart is contained in any text, so such rows check the error code alone.
        QVERIFY2(answer.errorText.contains(errorPart), qPrintable(answer.errorText));
        QCOMPARE(answer.image.isNull(), !size.isValid());
        if (size.isValid()) {
            QCOMPARE(answer.image.size(), size);
        }
    }
};

int main(int argc, char **argv)
{
    VeskTest::setupTestEnvironment();
    // The preview test handles QPixmap objects, which need a GUI application object.
    QGuiApplication app(argc, argv);
    tst_PreviewRender test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_previewrender.moc"
