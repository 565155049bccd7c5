// Icons found in a tiny theme tree below a temporary XDG_DATA_DIRS: the
// configured theme first, then what it inherits, then "hicolor", the
// nearest size, and a drawn generic icon when even "unknown" is missing.

#include "vesktest.h"
#include "ziconloader.h"

#include <zconfig.h>
#include <zconfiggroup.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

// Checks which file the loader picks for an icon name, and at what size it draws it. initTestCase
// writes one theme tree and the configuration, and the other slots read them through loaders of
// their own. Most comparisons are on the path of the file found, given relative to icons(). The
// last slot takes an icon out of the shared tree and puts it back, so a slot that needs the tree
// whole can stand before or after it.
class tst_ZIconLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lookups_data();
    void lookups();
    void nearestSize_data();
    void nearestSize();
    void iconPaths();
    void genericIconWhenNothingExists();

private:
    QString icons() const
    {
        return m_data.path() + QStringLiteral("/icons");
    }
    // Writes a filled square PNG and makes its folders first, because QImage::save() creates none.
    // The size is the picture's own and need not match the folder's: folder.png is 128 pixels in a
    // folder declared as 48. Returns false when saving fails, so callers wrap it in QVERIFY.
    bool writeIcon(const QString &relative, int size, QColor colour = Qt::red)
    {
        const QString path = icons() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(colour);
        return image.save(path, "PNG");
    }
    // The theme's folder name is its identity for "Inherits" and for the configuration; the "Name"
    // inside the index is another text ("child" against "Child").
    bool writeIndex(const QString &theme, const QByteArray &index)
    {
        return VeskTest::writeFile(icons() + QLatin1Char('/') + theme + QStringLiteral("/index.theme"), index);
    }

    // Lives as long as the test object, so the tree stays for all slots and is removed at the end.
    QTemporaryDir m_data;
};

void tst_ZIconLoader::initTestCase()
{
    // Without a valid folder the paths built from m_data would point somewhere else.
    QVERIFY(m_data.isValid());
    // "parent" inherits "child" back: the chain must still end, in "hicolor".
    QVERIFY(writeIndex(QStringLiteral("child"),
                       "[Icon Theme]\nName=Child\nInherits=parent\nDirectories=16x16/mimetypes,32x32/mimetypes,scalable/places\n\n"
                       "[16x16/mimetypes]\nSize=16\nType=Fixed\n\n"
                       "[32x32/mimetypes]\nSize=32\nType=Fixed\n\n"
                       "[scalable/places]\nSize=48\nMinSize=40\nMaxSize=256\nType=Scalable\n"));
    // Lists "../escape" as one of its folders, which seen from "parent" is icons/escape, beside
    // the themes.
    QVERIFY(writeIndex(QStringLiteral("parent"),
                       "[Icon Theme]\nName=Parent\nInherits=child,hicolor\nDirectories=32x32/mimetypes,../escape\n\n"
                       "[32x32/mimetypes]\nSize=32\n\n"
                       "[../escape]\nSize=32\n"));
    QVERIFY(writeIndex(QStringLiteral("hicolor"),
                       "[Icon Theme]\nName=Hicolor\nDirectories=32x32/mimetypes,32x32/status\n\n"
                       "[32x32/mimetypes]\nSize=32\n\n[32x32/status]\nSize=32\n"));
    QVERIFY(writeIcon(QStringLiteral("child/16x16/mimetypes/text-plain.png"), 16));
    QVERIFY(writeIcon(QStringLiteral("child/32x32/mimetypes/text-plain.png"), 32));
    // The only icon in a scalable folder: 128 pixels, so requests for 64 and for 16 both have to
    // scale it.
    QVERIFY(writeIcon(QStringLiteral("child/scalable/places/folder.png"), 128));
    QVERIFY(writeIcon(QStringLiteral("parent/32x32/mimetypes/text-html.png"), 32));
    QVERIFY(writeIcon(QStringLiteral("parent/32x32/mimetypes/text-x-generic.png"), 32));
    // The same name in "parent" and in "hicolor", so that a lookup shows which theme is asked
    // first. The tests tell them apart by path, not by colour.
    QVERIFY(writeIcon(QStringLiteral("parent/32x32/mimetypes/image-png.png"), 32, Qt::blue));
    QVERIFY(writeIcon(QStringLiteral("hicolor/32x32/mimetypes/image-png.png"), 32, Qt::green));
    QVERIFY(writeIcon(QStringLiteral("hicolor/32x32/mimetypes/application-pdf.png"), 32));
    QVERIFY(writeIcon(QStringLiteral("hicolor/32x32/status/unknown.png"), 32));
    // Outside the theme's folders: a folder name with ".." must not reach it.
    QVERIFY(writeIcon(QStringLiteral("escape/text-css.png"), 32));

    // Set before any slot makes a loader, as the loaders find the tree through this variable.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data.path()));
    ZConfig globals(QStringLiteral("brixglobals"));
    globals.group(QStringLiteral("Icons")).writeEntry(QStringLiteral("Theme"), QStringLiteral("child"));
    // The theme name has to be on disk before a loader made later can read it; lookups() checks
    // that it did.
    QVERIFY(globals.sync());
}

// "found" is relative to icons(). The row names tell which step of the search each name is meant
// to stop at.
void tst_ZIconLoader::lookups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");

    QTest::newRow("in the theme") << "text-plain" << "child/32x32/mimetypes/text-plain.png";
    QTest::newRow("in the inherited theme") << "text-html" << "parent/32x32/mimetypes/text-html.png";
    QTest::newRow("inherited before hicolor") << "image-png" << "parent/32x32/mimetypes/image-png.png";
    QTest::newRow("in hicolor only") << "application-pdf" << "hicolor/32x32/mimetypes/application-pdf.png";
    // No theme has text-x-python, so the generic icon of its media "text" is taken, here from the
    // inherited theme.
    QTest::newRow("generic icon of the media") << "text-x-python" << "parent/32x32/mimetypes/text-x-generic.png";
    QTest::newRow("nothing: unknown") << "application-x-nothing" << "hicolor/32x32/status/unknown.png";
    // text-css.png exists only in icons/escape, which "parent" names as a folder. The expected
    // generic icon shows that the folder was not followed.
    QTest::newRow("a folder named with ..") << "text-css" << "parent/32x32/mimetypes/text-x-generic.png";
    // The slash must not turn the name into a path. The result is "unknown", not the generic text
    // icon of the row above.
    QTest::newRow("a name with a slash") << "../escape/text-css" << "hicolor/32x32/status/unknown.png";
}

void tst_ZIconLoader::lookups()
{
    QFETCH(QString, name);
    QFETCH(QString, found);

    ZIconLoader loader;
    QCOMPARE(loader.theme(), QStringLiteral("child"));
    QString path;
    // Size 0 leaves the size to the group, which for Desktop gives the 32 pixels checked below.
    // That is also why text-plain comes from the 32 folder and not from the 16 one.
    const QPixmap pixmap = loader.loadMimeTypeIcon(name, ZIconLoader::Desktop, 0, ZIconLoader::DefaultState, {}, &path);
    QCOMPARE(path, icons() + QLatin1Char('/') + found);
    QCOMPARE(pixmap.size(), QSize(32, 32));
}

void tst_ZIconLoader::nearestSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("found");

    QTest::newRow("16 pixels from the 16 folder") << "text-plain" << 16 << "child/16x16/mimetypes/text-plain.png";
    // 22 is 6 away from 16 and 10 away from 32, so the smaller file is taken and enlarged.
    QTest::newRow("22 pixels: the nearest, 16") << "text-plain" << 22 << "child/16x16/mimetypes/text-plain.png";
    // 30 is 14 away from 16 and 2 away from 32.
    QTest::newRow("30 pixels: the nearest, 32") << "text-plain" << 30 << "child/32x32/mimetypes/text-plain.png";
    QTest::newRow("scalable, inside its range") << "folder" << 64 << "child/scalable/places/folder.png";
    // 16 lies below MinSize=40, but no other folder has the icon, so it is still used and scaled
    // down.
    QTest::newRow("scalable, below its range") << "folder" << 16 << "child/scalable/places/folder.png";
}

void tst_ZIconLoader::nearestSize()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, found);

    ZIconLoader loader;
    QString path;
    // NoGroup brings no size of its own; the size comes from the row.
    const QPixmap pixmap = loader.loadIcon(name, ZIconLoader::NoGroup, size, ZIconLoader::DefaultState, {}, &path);
    QCOMPARE(path, icons() + QLatin1Char('/') + found);
    // Drawn at the size asked for, whatever the file's size.
    QCOMPARE(pixmap.size(), QSize(size, size));
}

// The second argument is either a group or, when negative, a size in pixels: Small and -16 both
// lead to the 16 pixel file. An absolute path to an existing file comes back unchanged.
void tst_ZIconLoader::iconPaths()
{
    ZIconLoader loader;
    const QString text16 = icons() + QStringLiteral("/child/16x16/mimetypes/text-plain.png");
    QCOMPARE(loader.iconPath(QStringLiteral("text-plain"), ZIconLoader::Small), text16);
    QCOMPARE(loader.iconPath(QStringLiteral("text-plain"), -16), text16);
    QCOMPARE(loader.iconPath(text16, ZIconLoader::Desktop), text16);
    // With true as the last argument a missing icon gives an empty path; without it, as in the
    // last check, the path of "unknown" is given instead. The same flag covers an absolute path
    // that does not exist.
    QCOMPARE(loader.iconPath(QStringLiteral("application-x-nothing"), ZIconLoader::Desktop, true), QString());
    QCOMPARE(loader.iconPath(QStringLiteral("/no/such/icon.png"), ZIconLoader::Desktop, true), QString());
    QCOMPARE(loader.iconPath(QStringLiteral("application-x-nothing"), ZIconLoader::Desktop),
             icons() + QStringLiteral("/hicolor/32x32/status/unknown.png"));
}

void tst_ZIconLoader::genericIconWhenNothingExists()
{
    ZIconLoader loader;
    // Starts with a text so that a loader which never writes to the path fails the comparison with
    // the empty string below.
    QString path = QStringLiteral("stale");
    QVERIFY(loader.loadIcon(QStringLiteral("application-x-nothing"), ZIconLoader::Desktop, 0, ZIconLoader::DefaultState, {}, &path, true).isNull());

    // The theme loses its "unknown" icon; the loader is told so.
    QVERIFY(QFile::remove(icons() + QStringLiteral("/hicolor/32x32/status/unknown.png")));
    loader.reconfigure();
    const QPixmap pixmap = loader.loadMimeTypeIcon(QStringLiteral("application-x-nothing"), ZIconLoader::Small, 0, ZIconLoader::DefaultState, {}, &path);
    // No file is left to load, yet the pixmap is not null: it is drawn at the 16 pixels of the
    // group Small, and its path is empty because no file stands behind it.
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), QSize(16, 16));
    QCOMPARE(path, QString());
    QCOMPARE(loader.iconPath(QStringLiteral("application-x-nothing"), ZIconLoader::Desktop), QString());
    // Leaves the tree as initTestCase made it.
    QVERIFY(writeIcon(QStringLiteral("hicolor/32x32/status/unknown.png"), 32));
}

// QPixmap needs a QGuiApplication; a plain QCoreApplication would not do.
VESK_TEST_MAIN_IMPL(tst_ZIconLoader, QGuiApplication)

#include "tst_ziconloader.moc"
