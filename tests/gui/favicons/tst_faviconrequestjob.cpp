// The favicon request job: downloads through the "http" worker from the
// local test server (never the network), the cache's freshness and its
// record of failures, the conversion to a 16×16 PNG, the size guards and
// the check of the icon URL.

#include "faviconrequestjob.h"
#include "faviconscache_p.h"
#include "httptestserver.h"
#include "scriptedworker.h"
#include "veskerror.h"
#include "vesktest.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

using Vesk::FavIconRequestJob;
using Vesk::FavIconsCache;
namespace SW = VeskTest::ScriptedWorker;

namespace
{
QImage solid(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// QBuffer writes through the pointer it is given, so the array holds the whole encoded file once
// save() returns.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Appends the value's bytes in little-endian order whatever the host's own order is. T alone fixes
// the field width, so callers spell it out: put<quint16>(file, 1) appends the two bytes 01 00,
// while a deduced int would append four and shift every later field.
template<typename T>
void put(QByteArray &bytes, T value)
{
    const T little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&little), sizeof(T));
}

// An icon file holding @p images as 32-bit device-independent bitmaps,
// in the given order.
QByteArray ico(const QList<QImage> &images)
{
    QList<QByteArray> bodies;
    for (const QImage &source : images) {
        const QImage image = source.convertToFormat(QImage::Format_ARGB32);
        // Mask rows hold one bit per pixel and are padded to 32 bits. A width of 16 gives (47 /
        // 32) * 4 = 4 bytes, a width of 32 also gives 4, and 33 would give 8.
        const int maskRow = ((image.width() + 31) / 32) * 4;
        QByteArray body;
        put<quint32>(body, 40);
        put<qint32>(body, image.width());
        // The height in an icon's bitmap header covers the colour rows and the mask rows together,
        // so a 16 pixel image is written as 32.
        put<qint32>(body, image.height() * 2);
        put<quint16>(body, 1);
        put<quint16>(body, 32);
        put<quint32>(body, 0);
        // Colour and mask bytes without the 40-byte header: a 16x16 image needs 16 * 16 * 4 + 4 *
        // 16 = 1088.
        put<quint32>(body, quint32(image.width() * image.height() * 4 + maskRow * image.height()));
        for (int i = 0; i < 4; ++i) {
            put<quint32>(body, 0);
        }
        // A positive height means the rows run from the bottom up. pixel() returns alpha in the
        // top byte, so the little-endian write leaves blue, green, red, alpha, the byte order of a
        // 32-bit bitmap.
        for (int y = image.height() - 1; y >= 0; --y) {
            for (int x = 0; x < image.width(); ++x) {
                put<quint32>(body, image.pixel(x, y));
            }
        }
        // A zero mask bit hides nothing, so each pixel shows as its alpha says.
        body.append(QByteArray(maskRow * image.height(), '\0'));
        bodies.append(body);
    }
    QByteArray file;
    put<quint16>(file, 0);
    put<quint16>(file, 1);
    put<quint16>(file, quint16(images.size()));
    // The bodies start after the 6-byte header and one 16-byte entry per image. With two images
    // the first is at 38; if that is a 32x32 one, its body takes 40 + 4096 + 128 = 4264 bytes and
    // the second starts at 4302.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        // One byte each for width and height, which suits the 16 and 32 pixel images passed here
        // but could not hold 256.
        file.append(char(images.at(i).width()));
        file.append(char(images.at(i).height()));
        file.append('\0');
        file.append('\0');
        put<quint16>(file, 1);
        put<quint16>(file, 32);
        put<quint32>(file, quint32(bodies.at(i).size()));
        put<quint32>(file, offset);
        offset += quint32(bodies.at(i).size());
    }
    // Same order as the entries above, since each stored offset was summed up in that order.
    for (const QByteArray &body : qAsConst(bodies)) {
        file += body;
    }
    return file;
}

// What a finished job reported. The error starts at -1 rather than 0, so a job that gave no result
// in time is not taken for a success.
struct Outcome {
    int error = -1;
    QString errorText;
    QString iconFile;
};

// Waits for the job's result and copies it out. Nothing here calls start(), so the job has to get
// going once events are processed, and the handler must be connected before the wait begins.
Outcome run(FavIconRequestJob *job)
{
    // Read at the result itself: the job deletes itself after it.
    Outcome outcome;
    bool done = false;
    QObject::connect(job, &ZJob::result, job, [job, &outcome, &done] {
        outcome.error = job->error();
        outcome.errorText = job->errorText();
        outcome.iconFile = job->iconFile();
        done = true;
    });
    // The return value is not needed: after 30 seconds without a result the outcome still holds
    // -1, which fails the caller's check of the error.
    QTest::qWaitFor([&done] {
        return done;
    }, 30000);
    return outcome;
}

// Makes a job and runs it to its end. Without an icon URL the job finds the host's icon itself,
// which for the hosts used here is /favicon.ico on the same server.
Outcome request(const QUrl &host, Vesk::LoadType load = Vesk::NoReload, const QUrl &iconUrl = QUrl())
{
    auto *job = new FavIconRequestJob(host, load);
    if (!iconUrl.isEmpty()) {
        job->setIconUrl(iconUrl);
    }
    return run(job);
}

// Makes a file look the given number of days old. The time can only be set on an open file, and
// ReadWrite opens it without truncating it. Returns false if either step fails.
bool setAge(const QString &path, int days)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime);
}
}

class tst_FavIconRequestJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void convertsIcons_data();
    void convertsIcons();
    void notAnImage_data();
    void notAnImage();
    void downloadFailures();
    void freshness_data();
    void freshness();
    void failedSetAndReload();
    void iconUrlMustBeAllowed();
    void sizeGuardChunks_data();
    void sizeGuardChunks();

private:
    QString iconPathFor(const QUrl &iconUrl) const
    {
        return FavIconsCache::instance()->cachePathForIconUrl(iconUrl);
    }

    // Kept for the whole run, unlike the two members below, because the environment variable set
    // in initTestCase() points into this folder.
    QTemporaryDir m_scripts;
    std::unique_ptr<HttpTestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_root;
};

void tst_FavIconRequestJob::initTestCase()
{
    QVERIFY(m_scripts.isValid());
    // Only the path is fixed here. The script itself is written by sizeGuardChunks() for each of
    // its rows, before the request that needs it.
    qputenv(SW::ScriptVariable, m_scripts.filePath(QStringLiteral("script.json")).toLocal8Bit());
}

void tst_FavIconRequestJob::init()
{
    // A new server, a new port: the icon URLs of one test are not those
    // of another in the process-wide cache.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_server = std::make_unique<HttpTestServer>();
    QVERIFY(m_server->start());
    // Files that a test writes to m_root are what the server offers, so writing favicon.ico there
    // is enough to give the site an icon.
    m_server->setRoot(m_root->path());
}

void tst_FavIconRequestJob::cleanup()
{
    // The server goes before the folder it serves from.
    m_server.reset();
    m_root.reset();
}

void tst_FavIconRequestJob::convertsIcons_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QColor>("color");

    // The 32x32 image is red in both two-image rows and the order is swapped, so a red result
    // would show that the job went by position or by size the wrong way.
    QTest::newRow("icon of 32x32 and 16x16: the 16x16 one") << ico({solid(32, 32, Qt::red), solid(16, 16, Qt::blue)}) << QColor(Qt::blue);
    QTest::newRow("icon of 16x16 and 32x32: the 16x16 one") << ico({solid(16, 16, Qt::green), solid(32, 32, Qt::red)}) << QColor(Qt::green);
    QTest::newRow("icon of one 32x32 image, scaled") << ico({solid(32, 32, Qt::magenta)}) << QColor(Qt::magenta);
    QTest::newRow("48x48 PNG, scaled") << png(solid(48, 48, Qt::cyan)) << QColor(Qt::cyan);
    // Exactly at the side limit; notAnImage() has the first width beyond it. One flat colour
    // compresses well, so the file stays below the download guard despite its 4 MiB of pixels.
    QTest::newRow("1024x1024 PNG, the largest read") << png(solid(1024, 1024, Qt::yellow)) << QColor(Qt::yellow);
}

void tst_FavIconRequestJob::convertsIcons()
{
    QFETCH(QByteArray, file);
    QFETCH(QColor, color);

    QVERIFY(VeskTest::writeFile(m_root->filePath(QStringLiteral("favicon.ico")), file));
    const QUrl host = m_server->url(QStringLiteral("/"));
    const Outcome outcome = request(host);
    QVERIFY2(outcome.error == 0, qPrintable(outcome.errorText));
    QCOMPARE(outcome.iconFile, iconPathFor(m_server->url(QStringLiteral("/favicon.ico"))));
    const QImage written(outcome.iconFile, "PNG");
    QCOMPARE(written.size(), QSize(16, 16));
    // One pixel is enough, because each source image has a single colour and scaling cannot change
    // it.
    QCOMPARE(QColor(written.pixel(8, 8)), color);
    QCOMPARE(m_server->requestCount("/favicon.ico"), 1);
    QVERIFY(!FavIconsCache::instance()->isFailedDownload(m_server->url(QStringLiteral("/favicon.ico"))));

    // Fresh now: a second request takes the file without asking the server.
    const Outcome again = request(host);
    QCOMPARE(again.error, 0);
    QCOMPARE(again.iconFile, outcome.iconFile);
    // Counted over all paths, so a request for some other address would show up here too.
    QCOMPARE(m_server->requestCount(), 1);
}

void tst_FavIconRequestJob::notAnImage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("HTML") << QByteArray("<html><body>no icon here</body></html>");
    QTest::newRow("empty") << QByteArray();
    // Forty bytes take in the 8-byte signature and the 25-byte header chunk, so the size can be
    // read but the pixels are missing.
    QTest::newRow("truncated PNG") << png(solid(16, 16, Qt::red)).left(40);
    // Small files, but images no icon is: refused before decoding.
    QTest::newRow("PNG wider than 1024") << png(solid(1025, 1, Qt::red));
    // Together with the row above this breaks one side at a time: 1025 is one past the width limit
    // at a height of 1, and here only the height is too large.
    QTest::newRow("PNG taller than 1024") << png(solid(2, 4000, Qt::red));
}

// The download itself works in these rows, so the first job ends without an error and just has no
// icon file. The failure goes into the cache's record, and it is this record that turns the second
// request into an error.
void tst_FavIconRequestJob::notAnImage()
{
    QFETCH(QByteArray, file);

    QVERIFY(VeskTest::writeFile(m_root->filePath(QStringLiteral("favicon.ico")), file));
    const QUrl host = m_server->url(QStringLiteral("/"));
    const QUrl iconUrl = m_server->url(QStringLiteral("/favicon.ico"));
    const Outcome outcome = request(host);
    QCOMPARE(outcome.error, 0);
    QVERIFY(outcome.iconFile.isEmpty());
    QVERIFY(!QFile::exists(iconPathFor(iconUrl)));
    QVERIFY(FavIconsCache::instance()->isFailedDownload(iconUrl));

    // Remembered for the rest of the process: no second download.
    const Outcome again = request(host);
    QCOMPARE(again.error, int(Vesk::ERR_DOES_NOT_EXIST));
    QCOMPARE(again.errorText, QStringLiteral("No favicon found for 127.0.0.1"));
    QCOMPARE(m_server->requestCount(), 1);
}

void tst_FavIconRequestJob::downloadFailures()
{
    const QUrl host = m_server->url(QStringLiteral("/"));
    // No such file: the get job's error.
    const Outcome missing = request(host);
    QCOMPARE(missing.error, int(Vesk::ERR_DOES_NOT_EXIST));
    QVERIFY2(missing.errorText.contains(QLatin1String("/favicon.ico")), qPrintable(missing.errorText));
    QVERIFY(missing.iconFile.isEmpty());
    QVERIFY(FavIconsCache::instance()->isFailedDownload(m_server->url(QStringLiteral("/favicon.ico"))));

    // A megabyte: aborted past the guard, long before its end.
    QByteArray big(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i) {
        big[i] = char(QRandomGenerator::global()->bounded(256));
    }
    QVERIFY(VeskTest::writeFile(m_root->filePath(QStringLiteral("big.ico")), big));
    const QUrl bigUrl = m_server->url(QStringLiteral("/big.ico"));
    // Naming the icon keeps the failure just recorded for /favicon.ico out of this request, which
    // is judged by the record of big.ico alone.
    const Outcome tooBig = request(m_server->url(QStringLiteral("/site")), Vesk::Reload, bigUrl);
    QCOMPARE(tooBig.error, int(Vesk::ERR_SENDER_DEFINED));
    QCOMPARE(tooBig.errorText, QStringLiteral("Icon file too big, download aborted"));
    QVERIFY(tooBig.iconFile.isEmpty());
    QVERIFY(FavIconsCache::instance()->isFailedDownload(bigUrl));
}

void tst_FavIconRequestJob::freshness_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("downloaded");
    // The test file is slightly older than the stated age by the time the job looks at it, and
    // seven days still count as fresh. The limit thus falls between the rows for 7 and 8 days.
    QTest::newRow("today") << 0 << false;
    QTest::newRow("7 days") << 7 << false;
    QTest::newRow("8 days") << 8 << true;
    QTest::newRow("a year") << 365 << true;
}

// Puts a red icon in the cache and a blue one on the server, so the colour of the file afterwards
// tells which of them the job used.
void tst_FavIconRequestJob::freshness()
{
    QFETCH(int, age);
    QFETCH(bool, downloaded);

    QVERIFY(VeskTest::writeFile(m_root->filePath(QStringLiteral("favicon.ico")), png(solid(16, 16, Qt::blue))));
    const QUrl iconUrl = m_server->url(QStringLiteral("/favicon.ico"));
    const QString path = iconPathFor(iconUrl);
    // Saving an image does not create missing folders, so the cache folder has to be there first.
    FavIconsCache::instance()->ensureCacheExists();
    QVERIFY(solid(16, 16, Qt::red).save(path, "PNG"));
    // Must follow the save, which would set the modification time back to now.
    QVERIFY(setAge(path, age));

    const Outcome outcome = request(m_server->url(QStringLiteral("/")));
    QCOMPARE(outcome.error, 0);
    QCOMPARE(outcome.iconFile, path);
    QCOMPARE(m_server->requestCount(), downloaded ? 1 : 0);
    QCOMPARE(QColor(QImage(path).pixel(0, 0)), downloaded ? QColor(Qt::blue) : QColor(Qt::red));

    // Reload always downloads.
    const Outcome reloaded = request(m_server->url(QStringLiteral("/")), Vesk::Reload);
    QCOMPARE(reloaded.error, 0);
    // One more than before: 0 becomes 1 for a fresh file, and 1 becomes 2 for a stale one.
    QCOMPARE(m_server->requestCount(), downloaded ? 2 : 1);
    // The last request is the reload's. The header asks HTTP caches on the way to check with the
    // server too.
    QCOMPARE(m_server->requests().last().header("Cache-Control"), QByteArray("no-cache"));
}

void tst_FavIconRequestJob::failedSetAndReload()
{
    const QUrl iconUrl = m_server->url(QStringLiteral("/icons/site.png"));
    const QUrl host = m_server->url(QStringLiteral("/page.html"));
    // Recorded by hand, without a download, so the icon on the server is good and a refusal can
    // only come from the record.
    FavIconsCache::instance()->addFailedDownload(iconUrl);
    QVERIFY(VeskTest::writeFile(m_root->filePath(QStringLiteral("icons/site.png")), png(solid(20, 20, Qt::darkGreen))));

    const Outcome refused = request(host, Vesk::NoReload, iconUrl);
    QCOMPARE(refused.error, int(Vesk::ERR_DOES_NOT_EXIST));
    QCOMPARE(m_server->requestCount(), 0);

    const Outcome reloaded = request(host, Vesk::Reload, iconUrl);
    QCOMPARE(reloaded.error, 0);
    QCOMPARE(reloaded.iconFile, iconPathFor(iconUrl));
    QCOMPARE(m_server->requestCount(), 1);
    // A successful reload also clears the failure, so later requests without Reload are not turned
    // away.
    QVERIFY(!FavIconsCache::instance()->isFailedDownload(iconUrl));
    // The icon URL given is the site's from now on.
    QCOMPARE(FavIconsCache::instance()->iconUrlForUrl(host), iconUrl);
    QCOMPARE(FavIconsCache::instance()->iconForUrl(host), reloaded.iconFile);
}

void tst_FavIconRequestJob::iconUrlMustBeAllowed()
{
    // A page naming a local file as its icon: the job reads nothing.
    const QString secret = m_root->filePath(QStringLiteral("secret.png"));
    // A valid image of the right size, so the refusal cannot be put down to its contents.
    QVERIFY(solid(16, 16, Qt::red).save(secret, "PNG"));
    const QUrl host = m_server->url(QStringLiteral("/page"));
    const Outcome local = request(host, Vesk::Reload, QUrl::fromLocalFile(secret));
    QCOMPARE(local.error, int(Vesk::ERR_ACCESS_DENIED));
    QVERIFY(local.iconFile.isEmpty());
    QVERIFY(!QFile::exists(iconPathFor(QUrl::fromLocalFile(secret))));
    // Nor is the URL recorded as the site's icon.
    QCOMPARE(FavIconsCache::instance()->iconUrlForUrl(host), m_server->url(QStringLiteral("/favicon.ico")));

    // The same through the server's redirection: the get job does not
    // follow it, so there is no image.
    m_server->script("/favicon.ico", HttpTestServer::response(302, "Found", {{"Location", QUrl::fromLocalFile(secret).toEncoded()}}));
    // Unlike the direct case this is no error: the answer arrives but holds no image, so the job
    // ends as it does for the files in notAnImage().
    const Outcome redirected = request(m_server->url(QStringLiteral("/")), Vesk::Reload);
    QCOMPARE(redirected.error, 0);
    QVERIFY(redirected.iconFile.isEmpty());
    // The total for the whole test: the first job, with the local file, sent nothing to the
    // server.
    QCOMPARE(m_server->requestCount(), 1);
}

void tst_FavIconRequestJob::sizeGuardChunks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<bool>("aborted");

    // The guard looks at what was collected before each chunk.
    QTest::newRow("70,000 in one chunk") << 70000 << 70000 << false;
    QTest::newRow("70,000 in two chunks") << 70000 << 35000 << false;
    // 35,000 bytes are there before the second chunk and 70,000 before the third, so only the
    // third finds more than 65,536 collected.
    QTest::newRow("a third chunk") << 105000 << 35000 << true;
    QTest::newRow("65,536 then one byte") << 65537 << 65536 << false;
    // With the row above this pins the limit to the byte: 65,536 collected bytes let another chunk
    // in, 65,537 do not.
    QTest::newRow("65,537 then one byte") << 65538 << 65537 << true;
}

// Uses the scripted worker instead of the test server, because the outcome depends on the exact
// size of each chunk, which a socket would not guarantee.
void tst_FavIconRequestJob::sizeGuardChunks()
{
    QFETCH(int, size);
    QFETCH(int, chunk);
    QFETCH(bool, aborted);

    // A real icon with padding after its end, which the reader ignores.
    QByteArray icon = png(solid(16, 16, Qt::darkBlue));
    icon.append(QByteArray(size - icon.size(), '\0'));
    const QString data = m_scripts.filePath(QStringLiteral("icon.data"));
    QVERIFY(VeskTest::writeFile(data, icon));
    // The cache is shared by the whole process, so each row gets an icon path of its own, such as
    // /guard/70000-35000.png. A failure recorded for one row then cannot touch another.
    const QString path = QStringLiteral("/guard/%1-%2.png").arg(size).arg(chunk);
    // The worker answers a get with the MIME type first and then the file, cut into pieces of the
    // given chunk size.
    QVERIFY(SW::writeScript(m_scripts.filePath(QStringLiteral("script.json")),
                            {SW::rule(QStringLiteral("get"),
                                      {SW::step(QStringLiteral("mimeType"), {{QStringLiteral("type"), QStringLiteral("image/png")}}),
                                       SW::step(QStringLiteral("data"), {{QStringLiteral("file"), data}, {QStringLiteral("chunk"), chunk}})})}));

    QUrl iconUrl;
    // This scheme sends the request to the scripted worker rather than to the "http" one.
    iconUrl.setScheme(SW::protocol());
    iconUrl.setPath(path);
    QUrl host;
    host.setScheme(SW::protocol());
    host.setPath(QStringLiteral("/guard/"));
    const Outcome outcome = request(host, Vesk::Reload, iconUrl);
    if (aborted) {
        QCOMPARE(outcome.error, int(Vesk::ERR_SENDER_DEFINED));
        QVERIFY(outcome.iconFile.isEmpty());
        QVERIFY(FavIconsCache::instance()->isFailedDownload(iconUrl));
    } else {
        QVERIFY2(outcome.error == 0, qPrintable(outcome.errorText));
        QCOMPARE(outcome.iconFile, iconPathFor(iconUrl));
        QCOMPARE(QImage(outcome.iconFile).size(), QSize(16, 16));
    }
}

VESK_TEST_MAIN_IMPL(tst_FavIconRequestJob, QGuiApplication)

#include "tst_faviconrequestjob.moc"
