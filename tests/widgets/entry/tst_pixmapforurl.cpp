// The icons of URLs and of typed locations, from a tiny icon theme below a
// temporary XDG_DATA_DIRS: which file each URL gets and at what size.

#include "pixmapforurl.h"
#include "vesktest.h"
#include "zurlpixmapprovider.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

class tst_PixmapForUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void urls_data();
    void urls();
    void typedLocations_data();
    void typedLocations();

private:
    // Holds only the icon theme and goes into XDG_DATA_DIRS. The files whose icons are asked for
    // live in m_files, apart from it.
    QTemporaryDir m_data;
    QTemporaryDir m_files;
};

// One table drives both sides: initTestCase() writes an icon for each key, a path below "48x48"
// without ".png", and the tests look up the expected colour by the same key.
static const QHash<QString, QRgb> &iconColours()
{
    static const QHash<QString, QRgb> colours{
        {QStringLiteral("places/folder"), qRgb(200, 0, 0)},
        {QStringLiteral("mimetypes/text-plain"), qRgb(0, 200, 0)},
        {QStringLiteral("mimetypes/text-html"), qRgb(0, 0, 200)},
        {QStringLiteral("status/unknown"), qRgb(90, 90, 90)},
    };
    return colours;
}

void tst_PixmapForUrl::initTestCase()
{
    QVERIFY(m_data.isValid());
    QVERIFY(m_files.isValid());
    const QString theme = m_data.path() + QStringLiteral("/icons/hicolor");
    // Icon folders count only if "Directories" lists them, so a new category in iconColours()
    // needs an entry and a section here. All are 48 pixels, which means every size the tests ask
    // for has to be scaled.
    QVERIFY(VeskTest::writeFile(theme + QStringLiteral("/index.theme"),
                                "[Icon Theme]\nName=Hicolor\nDirectories=48x48/places,48x48/mimetypes,48x48/status\n\n"
                                "[48x48/places]\nSize=48\n\n[48x48/mimetypes]\nSize=48\n\n[48x48/status]\nSize=48\n"));
    for (auto it = iconColours().constBegin(); it != iconColours().constEnd(); ++it) {
        const QString path = theme + QStringLiteral("/48x48/") + it.key() + QStringLiteral(".png");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // One solid colour survives scaling, and PNG keeps it exactly, so a single pixel is enough
        // to recognise the icon at 16, 32 or 64.
        QImage image(48, 48, QImage::Format_RGB32);
        image.fill(it.value());
        QVERIFY(image.save(path, "PNG"));
    }
    // Before the global loader reads the theme for the first time; the
    // system's folders stay behind it for the MIME database.
    QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    // An unset variable stands for these two folders. Once it is set the default no longer
    // applies, so they have to be spelled out to stay in the search.
    if (dataDirs.isEmpty()) {
        dataDirs = "/usr/local/share:/usr/share";
    }
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data.path()) + ':' + dataDirs);
    QVERIFY(QDir().mkpath(m_files.filePath(QStringLiteral("folder"))));
    QVERIFY(VeskTest::writeFile(m_files.filePath(QStringLiteral("notes.txt")), "text"));
}

void tst_PixmapForUrl::urls_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("icon");
    // The expected edge length in pixels. With "size" 0 it comes from the group, 32 for Desktop
    // and 16 for Small; any other size wins over the group.
    QTest::addColumn<int>("drawnSize");

    QTest::newRow("local folder") << QUrl::fromLocalFile(m_files.filePath(QStringLiteral("folder"))) << int(ZIconLoader::Desktop) << 0
                                  << "places/folder" << 32;
    QTest::newRow("local text file, small group") << QUrl::fromLocalFile(m_files.filePath(QStringLiteral("notes.txt"))) << int(ZIconLoader::Small) << 0
                                                  << "mimetypes/text-plain" << 16;
    // The host cannot exist, as ".invalid" is a reserved domain, so the type has to come from the
    // ending of the name.
    QTest::newRow("remote page, forced size") << QUrl(QStringLiteral("sftp://example.invalid/page.html")) << int(ZIconLoader::Desktop) << 64
                                              << "mimetypes/text-html" << 64;
    QTest::newRow("no scheme") << QUrl(QStringLiteral("just-text")) << int(ZIconLoader::Desktop) << 22 << "status/unknown" << 22;
}

void tst_PixmapForUrl::urls()
{
    QFETCH(QUrl, url);
    QFETCH(int, group);
    QFETCH(int, size);
    QFETCH(QString, icon);
    QFETCH(int, drawnSize);

    QString path;
    const QPixmap pixmap = Vesk::pixmapForUrl(url, 0, ZIconLoader::Group(group), size, ZIconLoader::DefaultState, &path);
    // The path names the file that was loaded, so it says 48x48 even when the pixmap is drawn at
    // 16 or 64.
    QCOMPARE(path, m_data.path() + QStringLiteral("/icons/hicolor/48x48/") + icon + QStringLiteral(".png"));
    QCOMPARE(pixmap.size(), QSize(drawnSize, drawnSize));
    // A key missing from the table would give 0, a fully transparent colour that no opaque icon
    // pixel equals, so a mistyped row fails instead of passing.
    QCOMPARE(pixmap.toImage().pixel(drawnSize / 2, drawnSize / 2), iconColours().value(icon));
    // Without a place to store the path the pixmap is the same.
    QCOMPARE(Vesk::pixmapForUrl(url, 0, ZIconLoader::Group(group), size).toImage(), pixmap.toImage());
}

void tst_PixmapForUrl::typedLocations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("icon");

    // Typed without a scheme and still found as a local folder, whereas urls() expects the unknown
    // icon for the scheme-less URL "just-text".
    QTest::newRow("plain folder path") << m_files.filePath(QStringLiteral("folder")) << 0 << "places/folder";
    QTest::newRow("file path, 16 pixels") << m_files.filePath(QStringLiteral("notes.txt")) << 16 << "mimetypes/text-plain";
    QTest::newRow("remote URL text") << "sftp://example.invalid/page.html" << 24 << "mimetypes/text-html";
}

void tst_PixmapForUrl::typedLocations()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(QString, icon);

    ZUrlPixmapProvider provider;
    const QPixmap pixmap = provider.pixmapFor(text, size);
    // Size 0 is the desktop group's size.
    const int drawn = size > 0 ? size : 32;
    QCOMPARE(pixmap.size(), QSize(drawn, drawn));
    QCOMPARE(pixmap.toImage().pixel(drawn / 2, drawn / 2), iconColours().value(icon));
}

VESK_TEST_MAIN_IMPL(tst_PixmapForUrl, QApplication)

#include "tst_pixmapforurl.moc"
