/*
 * Checks which icon a URL gets: one for a standard folder, for the state of the trash, for the
 * type a file name suggests, for its protocol, or a cached site icon. initTestCase() puts folders,
 * user-dirs.dirs and protocol files in place once, before the first lookup, and the icon rows rely
 * on them. The trash and site icon tests write their own files, trashrc and a cached image, just
 * before they ask.
 */
#include "vesk_global.h"
#include "vesktest.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>

class tst_IconNameForUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void iconName_data();
    void iconName();
    void trashRootFollowsItsState();
    void favIconOnlyForRemoteHttp_data();
    void favIconOnlyForRemoteHttp();
};

void tst_IconNameForUrl::initTestCase()
{
    const QString home = QDir::homePath();
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)));
    // Differs from the usual English folder name, so the templates row passes only if
    // user-dirs.dirs has been read.
    QVERIFY(QDir().mkpath(home + QStringLiteral("/Vorlagen")));
    // A folder without a special role. It is made on disk because nothing in its name tells that
    // it is a folder.
    QVERIFY(QDir().mkpath(home + QStringLiteral("/projects")));
    // The standard-folder map is built on first use. In test mode Qt gives
    // the media folders their default names; templates come from the file.
    QVERIFY(VeskTest::writeFile(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/user-dirs.dirs"),
                                "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"));
    // A protocol with an icon of its own, as a legacy protocol file.
    QVERIFY(VeskTest::writeFile(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/http.protocol"),
                                "[Protocol]\nprotocol=http\nexec=vesk_http\ninput=none\noutput=stream\nreading=true\nIcon=web-browser\nClass=:internet\n"));
    // The icon differs from that of http, so the rows show which protocol's entry was used.
    QVERIFY(VeskTest::writeFile(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/vtproto.protocol"),
                                "[Protocol]\nprotocol=vtproto\nexec=vesk_vtproto\ninput=none\noutput=filesystem\nlisting=Name\nIcon=network-server\n"));
}

void tst_IconNameForUrl::iconName_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("expected");

    // Without a scheme the path isn't looked at, and the answer is the generic "unknown".
    QTest::newRow("no scheme") << QUrl(QStringLiteral("just/a/path")) << QStringLiteral("unknown");
    QTest::newRow("standard music folder") << QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::MusicLocation))
                                           << QStringLiteral("folder-music");
    QTest::newRow("templates folder of user-dirs") << QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Vorlagen")) << QStringLiteral("folder-templates");
    // Home, like the standard folders above, is also an ordinary folder on disk; its special icon
    // has to win over the "inode-directory" that the projects row gets.
    QTest::newRow("home folder") << QUrl::fromLocalFile(QDir::homePath()) << QStringLiteral("user-home");
    QTest::newRow("plain local folder") << QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/projects")) << QStringLiteral("inode-directory");
    // The file doesn't exist, so its type can come only from the ".txt" in its name.
    QTest::newRow("local text file") << QUrl::fromLocalFile(QStringLiteral("/nonexistent/notes.txt")) << QStringLiteral("text-plain");
    // Items inside the trash are typed by name like local files; the full and empty icons are for
    // the root alone.
    QTest::newRow("file inside the trash") << QUrl(QStringLiteral("trash:/0-notes.txt")) << QStringLiteral("text-plain");
    // No test caches an icon for this host, so the protocol's own icon is what remains.
    QTest::newRow("site root without cached icon") << QUrl(QStringLiteral("http://example.com/")) << QStringLiteral("web-browser");
    QTest::newRow("site without path") << QUrl(QStringLiteral("http://example.com")) << QStringLiteral("web-browser");
    // Web URLs have no type before they are fetched.
    QTest::newRow("web document") << QUrl(QStringLiteral("http://example.com/paper.pdf")) << QStringLiteral("web-browser");
    // Unlike for http, the name in the path counts here: ".txt" gives "text-plain" rather than the
    // protocol's icon.
    QTest::newRow("other protocol, typed path") << QUrl(QStringLiteral("vtproto://host/song.txt")) << QStringLiteral("text-plain");
    // "folder" has no extension to give it a type, so the protocol's icon is used.
    QTest::newRow("other protocol, untyped path") << QUrl(QStringLiteral("vtproto://host/folder")) << QStringLiteral("network-server");
    QTest::newRow("other protocol root") << QUrl(QStringLiteral("vtproto://host/")) << QStringLiteral("network-server");
}

void tst_IconNameForUrl::iconName()
{
    QFETCH(QUrl, url);
    QFETCH(QString, expected);
    QCOMPARE(Vesk::iconNameForUrl(url), expected);
}

void tst_IconNameForUrl::trashRootFollowsItsState()
{
    const QString trashrc = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/trashrc");
    // Without a trashrc the trash counts as empty. The result of remove() is ignored because the
    // file may not be there to begin with.
    QFile::remove(trashrc);
    QCOMPARE(Vesk::iconNameForUrl(QUrl(QStringLiteral("trash:/"))), QStringLiteral("user-trash"));

    // The file changes between lookups within one process, so an answer remembered from the first
    // call would fail here.
    QVERIFY(VeskTest::writeFile(trashrc, "[Status]\nEmpty=false\n"));
    QCOMPARE(Vesk::iconNameForUrl(QUrl(QStringLiteral("trash:/"))), QStringLiteral("user-trash-full"));
    // The root is recognised with and without its slash.
    QCOMPARE(Vesk::iconNameForUrl(QUrl(QStringLiteral("trash:"))), QStringLiteral("user-trash-full"));

    QVERIFY(VeskTest::writeFile(trashrc, "[Status]\nEmpty=true\n"));
    QCOMPARE(Vesk::iconNameForUrl(QUrl(QStringLiteral("trash:/"))), QStringLiteral("user-trash"));
}

void tst_IconNameForUrl::favIconOnlyForRemoteHttp_data()
{
    QTest::addColumn<QUrl>("url");
    // Whether the URL may use the cached icon, not whether the file exists: it is written for
    // every row.
    QTest::addColumn<bool>("cached");

    QTest::newRow("https site with icon") << QUrl(QStringLiteral("https://cached.example.org/page")) << true;
    // The host's name appears in the path only; a local URL has no host to look up.
    QTest::newRow("local file") << QUrl::fromLocalFile(QStringLiteral("/tmp/cached.example.org")) << false;
    QTest::newRow("ftp site") << QUrl(QStringLiteral("ftp://cached.example.org/")) << false;
    // A check that merely searched the scheme for "http" would let this one through.
    QTest::newRow("scheme merely containing http") << QUrl(QStringLiteral("xhttp://cached.example.org/")) << false;
}

void tst_IconNameForUrl::favIconOnlyForRemoteHttp()
{
    QFETCH(QUrl, url);
    QFETCH(bool, cached);

    // A cached icon for the site: "<cache>/favicons/<host>.png".
    const QString cacheDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/favicons/");
    // The file is there for the refused rows as well, so their empty answer comes from the URL and
    // not from a missing icon.
    QVERIFY(VeskTest::writeFile(cacheDir + QStringLiteral("cached.example.org.png"), "png"));

    const QString icon = Vesk::favIconForUrl(url);
    if (cached) {
        // The file is found by host alone; the "/page" in the URL plays no part in its name.
        QCOMPARE(icon, cacheDir + QStringLiteral("cached.example.org.png"));
        // A cached icon takes precedence over the protocol's icon, and what comes back is the
        // file's full path rather than a theme name.
        QCOMPARE(Vesk::iconNameForUrl(url), icon);
    } else {
        QVERIFY2(icon.isEmpty(), qPrintable(icon));
    }
}

VESK_TEST_MAIN(tst_IconNameForUrl)

#include "tst_iconnameforurl.moc"
