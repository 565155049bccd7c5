#include "vesktest.h"

#include "zconfiggroup.h"
#include "zdesktopfile.h"
#include "zrecentdocument.h"
#include "zsharedconfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <utime.h>

namespace
{
const char bookmarkNs[] = "http://www.freedesktop.org/standards/desktop-bookmarks";
const char mimeNs[] = "http://www.freedesktop.org/standards/shared-mime-info";

struct Application {
    QString exec;
    QString modified;
    int count = 0;
};

struct Bookmark {
    QString href;
    QString added;
    QString modified;
    QString visited;
    QString mimeType;
    QString owner;
    QStringList groups;
    QMap<QString, Application> applications;
    bool hasGroupsElement = false;
};

// Read with namespaces resolved, as any other program would.
QList<Bookmark> readXbel(const QString &path, QString *version = nullptr)
{
    QList<Bookmark> bookmarks;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return bookmarks;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QStringRef ns = xml.namespaceUri();
        const QStringRef name = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        if (name == QLatin1String("xbel") && ns.isEmpty() && version) {
            *version = a.value(QLatin1String("version")).toString();
        } else if (name == QLatin1String("bookmark") && ns.isEmpty()) {
            Bookmark b;
            b.href = a.value(QLatin1String("href")).toString();
            b.added = a.value(QLatin1String("added")).toString();
            b.modified = a.value(QLatin1String("modified")).toString();
            b.visited = a.value(QLatin1String("visited")).toString();
            bookmarks.append(b);
        } else if (bookmarks.isEmpty()) {
            continue;
        } else if (name == QLatin1String("metadata")) {
            bookmarks.last().owner = a.value(QLatin1String("owner")).toString();
        } else if (name == QLatin1String("mime-type") && ns == QLatin1String(mimeNs)) {
            bookmarks.last().mimeType = a.value(QLatin1String("type")).toString();
        } else if (name == QLatin1String("groups") && ns == QLatin1String(bookmarkNs)) {
            bookmarks.last().hasGroupsElement = true;
        } else if (name == QLatin1String("group") && ns == QLatin1String(bookmarkNs)) {
            bookmarks.last().groups.append(xml.readElementText());
        } else if (name == QLatin1String("application") && ns == QLatin1String(bookmarkNs)) {
            Application app;
            app.exec = a.value(QLatin1String("exec")).toString();
            app.modified = a.value(QLatin1String("modified")).toString();
            app.count = a.value(QLatin1String("count")).toInt();
            bookmarks.last().applications.insert(a.value(QLatin1String("name")).toString(), app);
        }
    }
    if (xml.hasError()) {
        qWarning() << "unreadable" << path << xml.errorString();
        return QList<Bookmark>();
    }
    return bookmarks;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setAge(const QString &path, int secondsAgo)
{
    const QByteArray name = QFile::encodeName(path);
    struct utimbuf times;
    times.actime = times.modtime = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    ::utime(name.constData(), &times);
}
}

class tst_ZRecentDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void createThenRepeat();
    void secondApplication();
    void groups_data();
    void groups();
    void dollarIsDoubledInLinks();
    void passwordsAreNotStored();
    void linkNameStaysInItsFolder();
    void pruning();
    void configuration_data();
    void configuration();
    void existingFiles_data();
    void existingFiles();
    void lockHeldElsewhere();
    void recentUrlsMerge();
    void staleLinksAndClear();
    void peerReadsOurFile();
    void weKeepWhatThePeerWrote();

private:
    QString doc(const QString &name, const QByteArray &contents = "x");
    QString xbel() const;
    QString links() const;
    void setConfig(const QString &key, const QVariant &value);

    QString m_docs;
};

void tst_ZRecentDocument::initTestCase()
{
    // The temporary folder lies apart from the documents: what lies below
    // it is never recorded.
    const QString temp = VeskTest::testHome() + QStringLiteral("/tmp");
    QVERIFY(QDir().mkpath(temp));
    qputenv("TMPDIR", QFile::encodeName(temp));
    QCOMPARE(QDir::tempPath(), temp);
    m_docs = VeskTest::testHome() + QStringLiteral("/docs");
    QVERIFY(QDir().mkpath(m_docs));
    QCoreApplication::setApplicationName(QStringLiteral("recenttest"));
}

void tst_ZRecentDocument::init()
{
    ZRecentDocument::clear();
    QFile::remove(xbel());
    QDir(links()).removeRecursively();
    ZConfigGroup group(ZSharedConfig::openConfig(), QStringLiteral("RecentDocuments"));
    group.deleteGroup();
    group.sync();
}

QString tst_ZRecentDocument::xbel() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/recently-used.xbel");
}

QString tst_ZRecentDocument::links() const
{
    return ZRecentDocument::recentDocumentDirectory();
}

QString tst_ZRecentDocument::doc(const QString &name, const QByteArray &contents)
{
    const QString path = m_docs + QLatin1Char('/') + name;
    VeskTest::writeFile(path, contents);
    return path;
}

void tst_ZRecentDocument::setConfig(const QString &key, const QVariant &value)
{
    ZConfigGroup group(ZSharedConfig::openConfig(), QStringLiteral("RecentDocuments"));
    group.writeEntry(key, value);
    group.sync();
}

void tst_ZRecentDocument::createThenRepeat()
{
    QCOMPARE(ZRecentDocument::recentDocumentDirectory(),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/RecentDocuments/"));
    const QUrl url = QUrl::fromLocalFile(doc(QStringLiteral("notes one.txt")));
    ZRecentDocument::add(url, QStringLiteral("editor"));

    const QByteArray raw = readAll(xbel());
    QVERIFY2(raw.contains("<xbel version=\"1.0\""), raw.constData());
    QVERIFY2(raw.contains("xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""), raw.constData());
    QVERIFY2(raw.contains("xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\""), raw.constData());
    QVERIFY2(raw.contains("\n  <bookmark "), raw.constData());

    QString version;
    QList<Bookmark> bookmarks = readXbel(xbel(), &version);
    QCOMPARE(version, QStringLiteral("1.0"));
    QCOMPARE(bookmarks.size(), 1);
    Bookmark b = bookmarks.first();
    QCOMPARE(b.href, QString::fromLatin1(url.toEncoded()));
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}000Z$"));
    QVERIFY2(stamp.match(b.added).hasMatch(), qPrintable(b.added));
    QCOMPARE(b.modified, b.added);
    QCOMPARE(b.visited, b.added);
    QCOMPARE(b.owner, QStringLiteral("http://freedesktop.org"));
    QCOMPARE(b.mimeType, QStringLiteral("text/plain"));
    QVERIFY(!b.hasGroupsElement);
    QCOMPARE(b.applications.keys(), QStringList{QStringLiteral("editor")});
    QCOMPARE(b.applications.value(QStringLiteral("editor")).count, 1);
    // No installed service of that name: the exec line is this program's name.
    QCOMPARE(b.applications.value(QStringLiteral("editor")).exec, QStringLiteral("recenttest %u"));
    QCOMPARE(b.applications.value(QStringLiteral("editor")).modified, b.added);

    const QString link = links() + QStringLiteral("notes one.txt.desktop");
    QVERIFY(QFile::exists(link));
    {
        ZDesktopFile desktop(link);
        const ZConfigGroup group = desktop.desktopGroup();
        QCOMPARE(group.readEntry("Type", QString()), QStringLiteral("Link"));
        QCOMPARE(group.readPathEntry("URL", QString()), url.toDisplayString());
        QCOMPARE(group.readEntry("X-Oprel-LastOpenedWith", QString()), QStringLiteral("editor"));
        QCOMPARE(group.readEntry("Name", QString()), QStringLiteral("notes one.txt"));
        QCOMPARE(group.readEntry("Icon", QString()), QStringLiteral("text-plain"));
    }
    QCOMPARE(ZRecentDocument::recentDocuments(), QStringList{link});

    // Once more with the same application: one bookmark, counted twice, and
    // the link touched instead of a second one written.
    setAge(link, 3600);
    QTest::qWait(5); // a later timestamp
    ZRecentDocument::add(url, QStringLiteral("editor"));
    bookmarks = readXbel(xbel());
    QCOMPARE(bookmarks.size(), 1);
    QCOMPARE(bookmarks.first().added, b.added);
    QVERIFY2(bookmarks.first().modified > b.modified, qPrintable(bookmarks.first().modified));
    QCOMPARE(bookmarks.first().visited, bookmarks.first().modified);
    QCOMPARE(bookmarks.first().applications.value(QStringLiteral("editor")).count, 2);
    QCOMPARE(bookmarks.first().applications.value(QStringLiteral("editor")).modified, bookmarks.first().modified);
    QCOMPARE(QDir(links()).entryList(QDir::Files).size(), 1);
    QVERIFY(QFileInfo(link).lastModified().secsTo(QDateTime::currentDateTime()) < 60);
}

void tst_ZRecentDocument::secondApplication()
{
    const QUrl url = QUrl::fromLocalFile(doc(QStringLiteral("shared.txt")));
    ZRecentDocument::add(url, QStringLiteral("editor"));
    ZRecentDocument::add(url, QStringLiteral("viewer"));
    ZRecentDocument::add(url, QStringLiteral("viewer"));

    const QList<Bookmark> bookmarks = readXbel(xbel());
    QCOMPARE(bookmarks.size(), 1);
    QCOMPARE(bookmarks.first().applications.size(), 2);
    QCOMPARE(bookmarks.first().applications.value(QStringLiteral("editor")).count, 1);
    QCOMPARE(bookmarks.first().applications.value(QStringLiteral("viewer")).count, 2);
    QCOMPARE(QDir(links()).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("shared.txt.desktop"), QStringLiteral("shared.txt[2].desktop")}));
    ZDesktopFile second(links() + QStringLiteral("shared.txt[2].desktop"));
    QCOMPARE(second.desktopGroup().readEntry("X-Oprel-LastOpenedWith", QString()), QStringLiteral("viewer"));

    // Without a name the program's own is taken.
    ZRecentDocument::add(url);
    QCOMPARE(readXbel(xbel()).first().applications.value(QStringLiteral("recenttest")).count, 1);
}

void tst_ZRecentDocument::groups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("given");
    QTest::addColumn<QStringList>("written");

    QTest::newRow("image") << "photo.png" << QList<int>() << QStringList{"Graphics"};
    QTest::newRow("video") << "clip.mp4" << QList<int>() << QStringList{"Video"};
    QTest::newRow("audio") << "song.mp3" << QList<int>() << QStringList{"Audio"};
    QTest::newRow("text") << "plain.txt" << QList<int>() << QStringList();
    QTest::newRow("given, in order") << "photo2.png" << QList<int>{ZRecentDocument::Photo, ZRecentDocument::Office, ZRecentDocument::Application}
                                     << QStringList{"Photo", "Office", "Application"};
    QTest::newRow("out of range") << "odd.txt" << QList<int>{-1, 16, 0} << QStringList{"Development", "Development", "Development"};
}

void tst_ZRecentDocument::groups()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, given);
    QFETCH(QStringList, written);
    ZRecentDocument::RecentDocumentGroups groups;
    for (int g : qAsConst(given)) {
        groups.append(ZRecentDocument::RecentDocumentGroup(g));
    }
    ZRecentDocument::add(QUrl::fromLocalFile(doc(name)), QStringLiteral("app"), groups);
    const QList<Bookmark> bookmarks = readXbel(xbel());
    QCOMPARE(bookmarks.size(), 1);
    QCOMPARE(bookmarks.first().groups, written);
    QCOMPARE(bookmarks.first().hasGroupsElement, !written.isEmpty());
}

void tst_ZRecentDocument::dollarIsDoubledInLinks()
{
    const QUrl url = QUrl::fromLocalFile(doc(QStringLiteral("pri$ce $HOME.txt")));
    ZRecentDocument::add(url, QStringLiteral("app"));
    const QString link = links() + QStringLiteral("pri$ce $HOME.txt.desktop");
    QVERIFY2(readAll(link).contains("pri$$ce $$HOME.txt"), readAll(link).constData());
    ZDesktopFile desktop(link);
    QCOMPARE(desktop.desktopGroup().readPathEntry("URL", QString()), url.toDisplayString());
    // Read back as the same document: touched, not written again.
    ZRecentDocument::add(url, QStringLiteral("app"));
    QCOMPARE(QDir(links()).entryList(QDir::Files).size(), 1);
    QCOMPARE(ZRecentDocument::recentUrls(), QList<QUrl>{url});
}

void tst_ZRecentDocument::passwordsAreNotStored()
{
    const QUrl url(QStringLiteral("sftp://ann:s3cret@host.example/dir/plan.txt"));
    ZRecentDocument::add(url, QStringLiteral("app"));
    ZRecentDocument::add(url, QStringLiteral("app"));
    // A bookmark that an older writer stored with the password still matches.
    QByteArray raw = readAll(xbel());
    QVERIFY(!raw.contains("s3cret"));
    QVERIFY(!readAll(links() + QStringLiteral("plan.txt.desktop")).contains("s3cret"));
    const QList<Bookmark> bookmarks = readXbel(xbel());
    QCOMPARE(bookmarks.size(), 1);
    QCOMPARE(bookmarks.first().href, QStringLiteral("sftp://ann@host.example/dir/plan.txt"));
    QCOMPARE(bookmarks.first().applications.value(QStringLiteral("app")).count, 2);

    raw.replace("sftp://ann@host", "sftp://ann:old@host");
    QVERIFY(VeskTest::writeFile(xbel(), raw));
    ZRecentDocument::add(url, QStringLiteral("app"));
    QVERIFY(!readAll(xbel()).contains(":old@"));
    QCOMPARE(readXbel(xbel()).size(), 1);
    QCOMPARE(readXbel(xbel()).first().applications.value(QStringLiteral("app")).count, 3);
}

void tst_ZRecentDocument::linkNameStaysInItsFolder()
{
    // Encoded slashes in a URL's path do not lead the link out of its folder.
    ZRecentDocument::add(QUrl(QStringLiteral("https://example.org/a%2F..%2F..%2Fescaped")), QStringLiteral("app"));
    QCOMPARE(QDir(links()).entryList(QDir::Files), QStringList{QStringLiteral("escaped.desktop")});
    QVERIFY(!QFile::exists(QFileInfo(links()).absolutePath() + QStringLiteral("/../escaped.desktop")));
    ZRecentDocument::add(QUrl(QStringLiteral("https://example.org/")), QStringLiteral("app"));
    QVERIFY(QFile::exists(links() + QStringLiteral("unnamed.desktop")));
}

void tst_ZRecentDocument::pruning()
{
    QCOMPARE(ZRecentDocument::maximumItems(), 10);
    for (int i = 0; i < 10; ++i) {
        ZRecentDocument::add(QUrl::fromLocalFile(doc(QStringLiteral("d%1.txt").arg(i))), QStringLiteral("app"));
        setAge(links() + QStringLiteral("d%1.txt.desktop").arg(i), 1000 - i);
    }
    QCOMPARE(QDir(links()).entryList(QDir::Files).size(), 10);
    ZRecentDocument::add(QUrl::fromLocalFile(doc(QStringLiteral("new.txt"))), QStringLiteral("app"));
    QStringList left = QDir(links()).entryList(QDir::Files);
    QCOMPARE(left.size(), 10);
    QVERIFY(!left.contains(QStringLiteral("d0.txt.desktop")));
    QVERIFY(left.contains(QStringLiteral("new.txt.desktop")));
    // The bookmark file keeps them all.
    QCOMPARE(readXbel(xbel()).size(), 11);
    // Newest first.
    QCOMPARE(ZRecentDocument::recentDocuments().first(), links() + QStringLiteral("new.txt.desktop"));
    QCOMPARE(ZRecentDocument::recentDocuments().last(), links() + QStringLiteral("d1.txt.desktop"));
}

void tst_ZRecentDocument::configuration_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("path"); // below the documents, or "TMP/..."
    QTest::addColumn<bool>("bookmark");
    QTest::addColumn<bool>("link");

    QTest::newRow("defaults") << QString() << QVariant() << "plain.txt" << true << true;
    QTest::newRow("UseRecent off") << "UseRecent" << QVariant(false) << "plain.txt" << true << false;
    QTest::newRow("MaxEntries 0") << "MaxEntries" << QVariant(0) << "plain.txt" << true << false;
    QTest::newRow("hidden path") << QString() << QVariant() << ".hidden/plain.txt" << true << false;
    QTest::newRow("hidden path, IgnoreHidden off") << "IgnoreHidden" << QVariant(false) << ".hidden/plain.txt" << true << true;
    QTest::newRow("temporary file") << QString() << QVariant() << "TMP/scratch.txt" << false << false;
    QTest::newRow("beside the temporary folder") << QString() << QVariant() << "TMPDIR/x.txt" << true << true;
}

void tst_ZRecentDocument::configuration()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, path);
    QFETCH(bool, bookmark);
    QFETCH(bool, link);

    if (!key.isEmpty()) {
        setConfig(key, value);
    }
    QString file;
    if (path.startsWith(QLatin1String("TMP/"))) {
        file = QDir::tempPath() + path.mid(3);
        QVERIFY(VeskTest::writeFile(file, "x"));
    } else if (path.startsWith(QLatin1String("TMPDIR/"))) {
        file = QDir::tempPath() + QStringLiteral("files") + path.mid(6); // ".../tmpfiles/x.txt"
        QVERIFY(VeskTest::writeFile(file, "x"));
    } else {
        file = doc(path);
    }
    // One link already there: MaxEntries 0 must not prune it.
    QVERIFY(VeskTest::writeFile(links() + QStringLiteral("old.desktop"), "[Desktop Entry]\nType=Link\nURL=https://old.example/\n"));

    ZRecentDocument::add(QUrl::fromLocalFile(file), QStringLiteral("app"));
    QCOMPARE(readXbel(xbel()).size(), bookmark ? 1 : 0);
    QCOMPARE(QFile::exists(links() + QFileInfo(file).fileName() + QStringLiteral(".desktop")), link);
    QVERIFY(QFile::exists(links() + QStringLiteral("old.desktop")));
    if (key == QLatin1String("MaxEntries")) {
        QCOMPARE(ZRecentDocument::maximumItems(), value.toInt());
    }
}

void tst_ZRecentDocument::existingFiles_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("unchanged");
    QTest::addColumn<QStringList>("hrefs"); // after the update, when changed

    const QByteArray valid =
        "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
        "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\" xmlns:other=\"urn:other\">\n"
        "  <bookmark href=\"file:///kept/one.txt\" added=\"2020-01-01T00:00:00Z\" modified=\"2020-01-01T00:00:00Z\" visited=\"2020-01-01T00:00:00Z\">\n"
        "    <title>Kept &amp; sound</title>\n"
        "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
        "<bookmark:applications><bookmark:application name=\"x\" exec=\"x %u\" modified=\"2020-01-01T00:00:00Z\" count=\"4\"/></bookmark:applications>"
        "</metadata><metadata owner=\"urn:other\"><other:flag value=\"1\"/><![CDATA[raw <data>]]></metadata></info>\n"
        "  </bookmark>\n"
        "  <!-- a comment -->\n"
        "  <bookmark href=\"file:///kept/two.txt\"/>\n"
        "</xbel>\n";

    QTest::newRow("ours, with other metadata") << valid << false << QStringList{"file:///kept/one.txt", "file:///kept/two.txt", "NEW"};
    QByteArray otherVersion = valid;
    otherVersion.replace("<xbel version=\"1.0\"", "<xbel version=\"2.0\"");
    QTest::newRow("other version") << otherVersion << false << QStringList{"file:///kept/one.txt", "file:///kept/two.txt", "NEW"};
    QTest::newRow("foreign root") << QByteArray("<?xml version=\"1.0\"?>\n<html><body><p>hi</p></body></html>\n") << true << QStringList();
    QTest::newRow("not XML") << QByteArray("just some text\n") << false << QStringList{"NEW"};
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff\xfe garbage", 14) << false << QStringList{"NEW"};
    QTest::newRow("empty") << QByteArray() << false << QStringList{"NEW"};
    QTest::newRow("truncated") << valid.left(valid.size() / 2) << true << QStringList();
    QByteArray damaged = valid;
    damaged.replace("</bookmark>\n  <!--", "</bookmarx>\n  <!--");
    QTest::newRow("damaged in the middle") << damaged << true << QStringList();
    QByteArray badEntity = valid;
    badEntity.replace("&amp;", "&nosuch;");
    QTest::newRow("unknown entity") << badEntity << true << QStringList();
    QTest::newRow("no version") << QByteArray("<xbel><bookmark href=\"file:///kept/one.txt\"/></xbel>") << false << QStringList{"file:///kept/one.txt", "NEW"};
    QByteArray huge = "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n";
    for (int i = 0; i < 20000; ++i) {
        huge += "  <bookmark href=\"file:///many/" + QByteArray::number(i) + "\"/>\n";
    }
    huge += "</xbel>\n";
    QTest::newRow("many bookmarks") << huge << false << QStringList();
}

void tst_ZRecentDocument::existingFiles()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, unchanged);
    QFETCH(QStringList, hrefs);

    QVERIFY(VeskTest::writeFile(xbel(), contents));
    const QUrl url = QUrl::fromLocalFile(doc(QStringLiteral("fresh.txt")));
    if (unchanged) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to add to recently used bookmark file")));
    }
    ZRecentDocument::add(url, QStringLiteral("app"));
    // The link is written whatever became of the bookmark file.
    QVERIFY(QFile::exists(links() + QStringLiteral("fresh.txt.desktop")));

    if (unchanged) {
        QCOMPARE(readAll(xbel()), contents);
        return;
    }
    QString version;
    const QList<Bookmark> bookmarks = readXbel(xbel(), &version);
    QCOMPARE(version, QStringLiteral("1.0"));
    if (hrefs.isEmpty()) { // many
        QCOMPARE(bookmarks.size(), 20001);
        return;
    }
    QStringList got;
    for (const Bookmark &b : bookmarks) {
        got.append(b.href == QString::fromLatin1(url.toEncoded()) ? QStringLiteral("NEW") : b.href);
    }
    QCOMPARE(got, hrefs);
    if (contents.contains("Kept &amp; sound")) {
        const QByteArray raw = readAll(xbel());
        QVERIFY2(raw.contains("<title>Kept &amp; sound</title>"), raw.constData());
        QVERIFY2(raw.contains("<other:flag value=\"1\"/>"), raw.constData());
        QVERIFY2(raw.contains("<![CDATA[raw <data>]]>"), raw.constData());
        QVERIFY2(raw.contains("<!-- a comment -->"), raw.constData());
        QCOMPARE(bookmarks.first().applications.value(QStringLiteral("x")).count, 4);
    }
}

void tst_ZRecentDocument::lockHeldElsewhere()
{
    QVERIFY(VeskTest::writeFile(xbel(), QByteArray()));
    QFile::remove(xbel());
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(holder.waitForStarted());
    // A lock file as another program's QLockFile leaves it: pid, program, host.
    const QByteArray lock = QByteArray::number(holder.processId()) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    QVERIFY(VeskTest::writeFile(xbel() + QStringLiteral(".lock"), lock));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to lock recently used")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to add to recently used bookmark file")));
    ZRecentDocument::add(QUrl::fromLocalFile(doc(QStringLiteral("locked.txt"))), QStringLiteral("app"));
    QVERIFY(!QFile::exists(xbel()));
    QVERIFY(QFile::exists(links() + QStringLiteral("locked.txt.desktop")));

    holder.kill();
    holder.waitForFinished();
    QFile::remove(xbel() + QStringLiteral(".lock"));
    ZRecentDocument::add(QUrl::fromLocalFile(doc(QStringLiteral("locked.txt"))), QStringLiteral("app"));
    QCOMPARE(readXbel(xbel()).size(), 1);
}

void tst_ZRecentDocument::recentUrlsMerge()
{
    const QUrl onlyBookmark = QUrl::fromLocalFile(doc(QStringLiteral("b.txt")));
    const QUrl both = QUrl::fromLocalFile(doc(QStringLiteral("both.txt")));
    const QUrl onlyLink(QStringLiteral("https://example.org/page"));
    const QUrl gone = QUrl::fromLocalFile(m_docs + QStringLiteral("/gone.txt"));
    const QUrl remote(QStringLiteral("https://example.org/bookmarked"));

    const QByteArray file = "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n"
                            "<bookmark href=\"" + onlyBookmark.toEncoded() + "\" added=\"2001-01-01T00:00:00Z\" modified=\"2003-01-01T00:00:00.5Z\" visited=\"2002-01-01T00:00:00Z\"/>\n"
                            "<bookmark href=\"" + both.toEncoded() + "\" added=\"2001-01-01T00:00:00Z\"/>\n"
                            "<bookmark href=\"" + gone.toEncoded() + "\" added=\"2030-01-01T00:00:00Z\"/>\n"
                            "<bookmark href=\"" + remote.toEncoded() + "\" visited=\"2000-06-01T00:00:00Z\"/>\n"
                            "<bookmark href=\"\"/>\n"
                            "</xbel>\n";
    QVERIFY(VeskTest::writeFile(xbel(), file));
    QVERIFY(VeskTest::writeFile(links() + QStringLiteral("both.txt.desktop"), "[Desktop Entry]\nType=Link\nURL=" + QFile::encodeName(both.toLocalFile()) + "\n"));
    QVERIFY(VeskTest::writeFile(links() + QStringLiteral("page.desktop"), "[Desktop Entry]\nType=Link\nURL=https://example.org/page\n"));
    setAge(links() + QStringLiteral("page.desktop"), 3600); // older than the "both" link, newer than every bookmark
    QVERIFY(VeskTest::writeFile(links() + QStringLiteral("nourl.desktop"), "[Desktop Entry]\nType=Link\n"));

    QCOMPARE(ZRecentDocument::recentUrls(), (QList<QUrl>{remote, onlyBookmark, onlyLink, both}));
}

void tst_ZRecentDocument::staleLinksAndClear()
{
    const QString path = doc(QStringLiteral("soon gone.txt"));
    ZRecentDocument::add(QUrl::fromLocalFile(path), QStringLiteral("app"));
    ZRecentDocument::add(QUrl(QStringLiteral("https://example.org/remote.html")), QStringLiteral("app"));
    QCOMPARE(ZRecentDocument::recentDocuments().size(), 2);
    QFile::remove(path);
    QCOMPARE(ZRecentDocument::recentDocuments(), QStringList{links() + QStringLiteral("remote.html.desktop")});
    QVERIFY(!QFile::exists(links() + QStringLiteral("soon gone.txt.desktop")));

    ZRecentDocument::clear();
    QVERIFY(!QFile::exists(xbel()));
    QVERIFY(ZRecentDocument::recentDocuments().isEmpty());
    QVERIFY(ZRecentDocument::recentUrls().isEmpty());
}

void tst_ZRecentDocument::peerReadsOurFile()
{
#ifndef VESK_BOOKMARK_PEER
    QSKIP("built without glib-2.0");
#else
    const QUrl text = QUrl::fromLocalFile(doc(QStringLiteral("read me.txt")));
    const QUrl image = QUrl::fromLocalFile(doc(QStringLiteral("pic.png")));
    ZRecentDocument::add(text, QStringLiteral("editor"));
    ZRecentDocument::add(text, QStringLiteral("editor"));
    ZRecentDocument::add(text, QStringLiteral("viewer"));
    ZRecentDocument::add(image, QStringLiteral("viewer"), {ZRecentDocument::Photo, ZRecentDocument::Graphics});

    QProcess peer;
    peer.start(QStringLiteral(VESK_BOOKMARK_PEER), {QStringLiteral("read"), xbel()});
    QVERIFY(peer.waitForFinished(10000));
    QCOMPARE(peer.readAllStandardError(), QByteArray());
    QCOMPARE(peer.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(peer.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The peer expands the exec lines for the href.
    const QString t = QString::fromLatin1(text.toEncoded());
    const QString i = QString::fromLatin1(image.toEncoded());
    const QStringList expected{
        t + QStringLiteral("|text/plain|editor:2:recenttest ") + t + QStringLiteral(",viewer:1:recenttest ") + t + QStringLiteral("||"),
        i + QStringLiteral("|image/png|viewer:1:recenttest ") + i + QStringLiteral("|Photo,Graphics|"),
    };
    QCOMPARE(lines, expected);
#endif
}

void tst_ZRecentDocument::weKeepWhatThePeerWrote()
{
#ifndef VESK_BOOKMARK_PEER
    QSKIP("built without glib-2.0");
#else
    QDir().mkpath(QFileInfo(xbel()).absolutePath());
    QProcess writer;
    writer.start(QStringLiteral(VESK_BOOKMARK_PEER), {QStringLiteral("write"), xbel()});
    QVERIFY(writer.waitForFinished(10000));
    QCOMPARE(writer.exitCode(), 0);

    const QUrl page(QStringLiteral("https://peer.example/page?x=1"));
    const QUrl mine = QUrl::fromLocalFile(doc(QStringLiteral("mine.txt")));
    ZRecentDocument::add(page, QStringLiteral("peerbrowser"));
    ZRecentDocument::add(page, QStringLiteral("ours"));
    ZRecentDocument::add(mine, QStringLiteral("ours"));

    QProcess peer;
    peer.start(QStringLiteral(VESK_BOOKMARK_PEER), {QStringLiteral("read"), xbel()});
    QVERIFY(peer.waitForFinished(10000));
    QCOMPARE(peer.readAllStandardError(), QByteArray());
    QCOMPARE(peer.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(peer.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString m = QString::fromLatin1(mine.toEncoded());
    const QStringList expected{
        QStringLiteral("file:///peer/report.odt|application/vnd.oasis.opendocument.text|peerwriter:3:peerwriter file:///peer/report.odt|Office|The report"),
        QStringLiteral("https://peer.example/page?x=1|text/html|peerbrowser:2:peerbrowser https://peer.example/page?x=1,"
                       "ours:1:recenttest https://peer.example/page?x=1||A page"),
        m + QStringLiteral("|text/plain|ours:1:recenttest ") + m + QStringLiteral("||"),
    };
    QCOMPARE(lines, expected);
    const QByteArray raw = readAll(xbel());
    QVERIFY2(raw.contains("Written by the peer"), raw.constData());
    QVERIFY2(raw.contains("private"), raw.constData());
#endif
}

VESK_TEST_MAIN(tst_ZRecentDocument)
#include "tst_zrecentdocument.moc"
