/*
 * Tests ZFileItem, the value type that describes one file, from null items up to icons and status
 * texts. Most tests build a record as a protocol worker would send it, make an item from it and a
 * folder URL, and compare what the item answers; others point an item at a real file in a
 * temporary folder and let it stat that. "vtremote" URLs stand for files that cannot be looked up
 * on disk, so their answers come from the record, the URL or given values. Many tests keep a copy
 * and change the original, since copies must stay independent even after values have been cached.
 */
#include "vesktest.h"

#include "udsentry.h"
#include "vesk_global.h"
#include "zfileitem.h"
#include "znfsshare_p.h"
#include "zsambashare_p.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using Vesk::UDSEntry;

namespace
{
// The smallest record a listing can deliver. Tests add the fields they need with fastInsert() and
// use replace() for a field that is already there.
UDSEntry entryNamed(const QString &name)
{
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, name);
    return entry;
}

// Protocol records for the items below, read by the protocol metadata as
// legacy protocol files from the test's data folder.
void writeProtocolFiles()
{
    // Two protocols are enough: "file" may write and is local, "vtremote" has writing=false and
    // belongs to the internet class. The rows on writable items rest on that difference.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/");
    VeskTest::writeFile(folder + QStringLiteral("file.protocol"),
                        "[Protocol]\nprotocol=file\nexec=vesk_file\ninput=none\noutput=filesystem\nlisting=Name,Type\n"
                        "reading=true\nwriting=true\nmakedir=true\ndeleting=true\nmoving=true\nlinking=true\nClass=:local\n");
    VeskTest::writeFile(folder + QStringLiteral("vtremote.protocol"),
                        "[Protocol]\nprotocol=vtremote\nexec=vesk_vtremote\ninput=none\noutput=filesystem\nlisting=Name,Type\n"
                        "reading=true\nwriting=false\ndeleting=true\nmoving=true\nClass=:internet\n");
}
}

class tst_ZFileItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void nullItem();
    void urlFromFolderAndEntry_data();
    void urlFromFolderAndEntry();
    void readsTheEntry();
    void hidden_data();
    void hidden();
    void permissionsString_data();
    void permissionsString();
    void lazyStatRunsOnce();
    void danglingSymlink();
    void symlinkToFile();
    void sizes();
    void readableAndWritable_data();
    void readableAndWritable();
    void times();
    void localPaths();
    void setters();
    void textApartFromName();
    void listedNameOutlivesItsEntry();
    void compareAndEquality();
    void streaming();
    void gadget();
    void delayedMimeTypes();
    void skipMimeTypeFromContent();
    void knownMimeType();
    void iconNames();
    void trashLinkIcon();
    void directoryFileIcon();
    void overlays();
    void comments();
    void statusBarInfo();
    void desktopFilesAndDrops();

private:
    QString path(const QString &name) const
    {
        return m_root + QLatin1Char('/') + name;
    }
    // One folder serves the whole run and is deleted with the test object. Test functions share
    // it, so each uses file names of its own.
    QTemporaryDir m_dir;
    QString m_root;
};

// Qt Test runs this once, ahead of the other tests, so the protocol records and the share settings
// are in place before the first item asks for them.
void tst_ZFileItem::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Resolved to its canonical form, because the temporary folder may be reached through a
    // symbolic link, and paths compared as text would then differ.
    m_root = QFileInfo(m_dir.path()).canonicalFilePath();
    writeProtocolFiles();
    // Never the system's Samba tools; the NFS exports come from a file of ours.
    ZSambaSharePrivate::setTestOverrides({m_root + QStringLiteral("/no-samba")}, 2000);
    QVERIFY(QDir().mkpath(path(QStringLiteral("exported"))));
    // Exports the one folder "exported" to a host, in the format of an exports file. overlays()
    // relies on it for the shared emblem.
    QVERIFY(VeskTest::writeFile(path(QStringLiteral("exports")), (path(QStringLiteral("exported")) + QStringLiteral(" host(rw)\n")).toUtf8()));
    ZNFSSharePrivate::setSystemExportsFileForTesting(path(QStringLiteral("exports")));
}

// A null item answers each question with an empty, zero or false value instead of failing, and
// nothing done to it here turns it into a real one.
void tst_ZFileItem::nullItem()
{
    ZFileItem item;
    QVERIFY(item.isNull());
    QVERIFY(item.url().isEmpty());
    QVERIFY(item.name().isEmpty());
    QVERIFY(item.text().isEmpty());
    QCOMPARE(item.size(), Vesk::filesize_t(0));
    QCOMPARE(item.mode(), mode_t(0));
    QCOMPARE(item.permissions(), mode_t(0));
    QVERIFY(!item.isDir());
    QVERIFY(!item.isFile());
    QVERIFY(!item.isReadable());
    QVERIFY(!item.time(ZFileItem::ModificationTime).isValid());
    QCOMPARE(item.entry().count(), 0);
    QVERIFY(!item.currentMimeType().isValid());
    QVERIFY(item.iconName().isEmpty());
    QVERIFY(item.overlays().isEmpty());
    QVERIFY(!item.acceptsDrops());
    QVERIFY(!item.isDesktopFile());
    // Starts as true to show that the flag is left alone; a call that wrote false would be
    // noticed.
    bool local = true;
    QVERIFY(item.mostLocalUrl(&local).isEmpty());
    QVERIFY(local); // not written for a null item

    // Each expected warning is announced just before the call that prints it, and the test fails
    // if one does not come. The calls after refresh() are expected to do nothing.
    QTest::ignoreMessage(QtWarningMsg, "null item");
    item.setUrl(QUrl(QStringLiteral("file:///x")));
    QTest::ignoreMessage(QtWarningMsg, "null item");
    item.setName(QStringLiteral("x"));
    QTest::ignoreMessage(QtWarningMsg, "null item");
    item.setLocalPath(QStringLiteral("/x"));
    QTest::ignoreMessage(QtWarningMsg, "null item");
    item.refresh();
    item.refreshMimeType();
    item.markHidden();
    QVERIFY(item.isNull());

    QVERIFY(ZFileItem() == ZFileItem());
    QVERIFY(ZFileItem() != ZFileItem(QUrl(QStringLiteral("file:///x"))));
    QVERIFY(ZFileItem().cmp(ZFileItem()));
    QVERIFY(!ZFileItem().cmp(ZFileItem(QUrl(QStringLiteral("file:///x")))));
    // A null item sorts before an item with a URL, two null items are equal, and against an empty
    // URL a null item is not smaller. Sorting with null items in the list thus has a settled
    // order.
    QVERIFY(ZFileItem() < ZFileItem(QUrl(QStringLiteral("file:///x"))));
    QVERIFY(!(ZFileItem(QUrl(QStringLiteral("file:///x"))) < ZFileItem()));
    QVERIFY(ZFileItem() < QUrl(QStringLiteral("file:///x")));
    QVERIFY(!(ZFileItem() < QUrl()));

    QString text;
    // The temporary QDebug writes into the string and is done at the end of the statement, so the
    // text can be compared on the next line. The blank at its end is QDebug's automatic spacing.
    QDebug(&text) << ZFileItem();
    QCOMPARE(text, QStringLiteral("[null ZFileItem] "));
}

// Covers how an item's URL is made from the folder it was listed in and its record.
void tst_ZFileItem::urlFromFolderAndEntry_data()
{
    QTest::addColumn<QUrl>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("entryUrl");
    QTest::addColumn<bool>("urlIsDirectory");
    QTest::addColumn<QUrl>("expected");

    const QUrl a(QStringLiteral("file:///a"));
    // Workers list the folder itself as "."; appending that to the path would give a second URL
    // for the same folder.
    QTest::newRow("dot keeps the folder") << a << QStringLiteral(".") << QString() << true << a;
    QTest::newRow("joined") << a << QStringLiteral("b") << QString() << true << QUrl(QStringLiteral("file:///a/b"));
    QTest::newRow("joined after slash") << QUrl(QStringLiteral("file:///a/")) << QStringLiteral("b") << QString() << true
                                        << QUrl(QStringLiteral("file:///a/b"));
    // A URL in the record beats the one put together from folder and name.
    QTest::newRow("own URL wins") << a << QStringLiteral("b") << QStringLiteral("file:///elsewhere/c") << true
                                  << QUrl(QStringLiteral("file:///elsewhere/c"));
    // With urlIsDirectory false, the URL given is already the item's own and nothing is appended,
    // although the name in the record differs.
    QTest::newRow("item URL as given") << QUrl(QStringLiteral("file:///a/x")) << QStringLiteral("b") << QString() << false
                                       << QUrl(QStringLiteral("file:///a/x"));
    // The name is plain text, not a piece of URL. Left as they are, "#" and "?" would start a
    // fragment and a query, and "%" an escape, so they become %23, %3F and %25.
    QTest::newRow("special characters") << QUrl(QStringLiteral("sftp://host/dir")) << QStringLiteral("a #b?c%") << QString() << true
                                        << QUrl(QStringLiteral("sftp://host/dir/a %23b%3Fc%25"));
    // After a host the path must start with a slash, so one is added. In the next row there is no
    // host, and "remote:b" stays a relative path.
    QTest::newRow("host without path") << QUrl(QStringLiteral("ftp://host")) << QStringLiteral("b") << QString() << true
                                       << QUrl(QStringLiteral("ftp://host/b"));
    QTest::newRow("no host, no path") << QUrl(QStringLiteral("remote:")) << QStringLiteral("b") << QString() << true
                                      << QUrl(QStringLiteral("remote:b"));
}

void tst_ZFileItem::urlFromFolderAndEntry()
{
    QFETCH(QUrl, folder);
    QFETCH(QString, name);
    QFETCH(QString, entryUrl);
    QFETCH(bool, urlIsDirectory);
    QFETCH(QUrl, expected);

    UDSEntry entry = entryNamed(name);
    // The field is left out of the record when the row has no URL, which is not the same as adding
    // an empty one.
    if (!entryUrl.isEmpty()) {
        entry.fastInsert(UDSEntry::UDS_URL, entryUrl);
    }
    const ZFileItem item(entry, folder, false, urlIsDirectory);
    QCOMPARE(item.url(), expected);
    QVERIFY(item.url().isValid());
    // The name comes from the record and not from the URL, so it is "." in the first row, where
    // the URL ends in "a".
    QCOMPARE(item.name(), name);
}

void tst_ZFileItem::readsTheEntry()
{
    UDSEntry entry = entryNamed(QStringLiteral("report.txt"));
    // The display name replaces the name in text().
    entry.fastInsert(UDSEntry::UDS_DISPLAY_NAME, QStringLiteral("Quarterly report"));
    entry.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    entry.fastInsert(UDSEntry::UDS_ACCESS, 0640);
    entry.fastInsert(UDSEntry::UDS_SIZE, 1234);
    entry.fastInsert(UDSEntry::UDS_USER, QStringLiteral("ann"));
    entry.fastInsert(UDSEntry::UDS_GROUP, QStringLiteral("staff"));
    entry.fastInsert(UDSEntry::UDS_COMMENT, QStringLiteral("a comment"));
    entry.fastInsert(UDSEntry::UDS_RECURSIVE_SIZE, 99);
    // The folder is remote but the record names a file URL. The item goes by the record, so
    // isLocalFile() below is true.
    entry.fastInsert(UDSEntry::UDS_URL, QStringLiteral("file:///remote-said/report.txt"));
    const ZFileItem item(entry, QUrl(QStringLiteral("vtremote://host/dir")), false, true);

    QCOMPARE(item.text(), QStringLiteral("Quarterly report"));
    // mode() gives the file type bits and permissions() the rest, here S_IFREG and 0640; neither
    // holds the other's bits.
    QCOMPARE(item.mode(), mode_t(S_IFREG));
    QCOMPARE(item.permissions(), mode_t(0640));
    QCOMPARE(item.size(), Vesk::filesize_t(1234));
    QCOMPARE(item.user(), QStringLiteral("ann"));
    QCOMPARE(item.group(), QStringLiteral("staff"));
    QCOMPARE(item.comment(), QStringLiteral("a comment"));
    QCOMPARE(item.recursiveSize(), Vesk::filesize_t(99));
    QVERIFY(item.isLocalFile());
    QVERIFY(item.isRegularFile());
    QVERIFY(item.isFile());

    // A file name from a worker may hold "/" (encoded); the text shows it as is.
    const ZFileItem slashed(entryNamed(QStringLiteral("a\u2044b")), QUrl(QStringLiteral("vtremote://host/")), false, true);
    QCOMPARE(slashed.text(), QStringLiteral("a\u2044b"));
}

// In the column for the worker's field, -1 means that the field is left out. If present it
// decides: 0 shows ".profile" and 1 hides "plain". Otherwise a leading dot hides, except in ".",
// which is the folder itself.
void tst_ZFileItem::hidden_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("hiddenField");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("dot name") << QStringLiteral(".profile") << -1 << true;
    QTest::newRow("dot name shown by the worker") << QStringLiteral(".profile") << 0 << false;
    QTest::newRow("plain name hidden by the worker") << QStringLiteral("plain") << 1 << true;
    QTest::newRow("plain name") << QStringLiteral("plain") << -1 << false;
    QTest::newRow("the folder itself") << QStringLiteral(".") << -1 << false;
    QTest::newRow("parent") << QStringLiteral("..") << -1 << true;
}

void tst_ZFileItem::hidden()
{
    QFETCH(QString, name);
    QFETCH(int, hiddenField);
    QFETCH(bool, hidden);

    UDSEntry entry = entryNamed(name);
    if (hiddenField >= 0) {
        entry.fastInsert(UDSEntry::UDS_HIDDEN, hiddenField);
    }
    ZFileItem item(entry, QUrl(QStringLiteral("vtremote://host/dir")), false, true);
    QCOMPARE(item.isHidden(), hidden);

    // Taken before the change: markHidden() must mark the one item and leave its copy as it was.
    const ZFileItem copy = item;
    item.markHidden();
    QVERIFY(item.isHidden());
    QCOMPARE(copy.isHidden(), hidden);
}

// 0xFFFF in either number column means that the field is not put into the record, which makes that
// value unknown to the item.
void tst_ZFileItem::permissionsString_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("acl");
    QTest::addColumn<QString>("text");

    // The texts follow the style of ls. Mode 01777 gives three times "rwx", and the sticky bit
    // turns the last "x" into "t".
    QTest::newRow("sticky folder") << int(S_IFDIR) << 01777 << false << false << QStringLiteral("drwxrwxrwt");
    QTest::newRow("set-user-id") << int(S_IFREG) << 04755 << false << false << QStringLiteral("-rwsr-xr-x");
    // The special bits are shown even where execute is not allowed, then in upper case: 0644 is
    // "rw-r--r--", and the set-group-id bit on a group without "x" gives "r-S".
    QTest::newRow("set-group-id without execute") << int(S_IFREG) << 02644 << false << false << QStringLiteral("-rw-r-Sr--");
    QTest::newRow("set-user-id without execute") << int(S_IFREG) << 04600 << false << false << QStringLiteral("-rwS------");
    QTest::newRow("sticky without execute") << int(S_IFDIR) << 01770 << false << false << QStringLiteral("drwxrwx--T");
    QTest::newRow("fifo") << int(S_IFIFO) << 0600 << false << false << QStringLiteral("prw-------");
    QTest::newRow("character device") << int(S_IFCHR) << 0666 << false << false << QStringLiteral("crw-rw-rw-");
    QTest::newRow("block device") << int(S_IFBLK) << 0660 << false << false << QStringLiteral("brw-rw----");
    QTest::newRow("socket") << int(S_IFSOCK) << 0777 << false << false << QStringLiteral("srwxrwxrwx");
    // A link shows "l" whatever type the record gives, as that type describes the target.
    QTest::newRow("link") << int(S_IFREG) << 0777 << true << false << QStringLiteral("lrwxrwxrwx");
    QTest::newRow("extended acl") << int(S_IFREG) << 0644 << false << true << QStringLiteral("-rw-r--r--+");
    // An unknown type is shown as "-", like a regular file, whereas unknown permissions leave
    // nothing to show and give an empty text.
    QTest::newRow("unknown mode") << 0xFFFF << 0644 << false << false << QStringLiteral("-rw-r--r--");
    QTest::newRow("unknown permissions") << int(S_IFREG) << 0xFFFF << false << false << QString();
}

void tst_ZFileItem::permissionsString()
{
    QFETCH(int, mode);
    QFETCH(int, permissions);
    QFETCH(bool, link);
    QFETCH(bool, acl);
    QFETCH(QString, text);

    UDSEntry entry = entryNamed(QStringLiteral("f"));
    if (mode != 0xFFFF) {
        entry.fastInsert(UDSEntry::UDS_FILE_TYPE, mode);
    }
    if (permissions != 0xFFFF) {
        entry.fastInsert(UDSEntry::UDS_ACCESS, permissions);
    }
    if (link) {
        entry.fastInsert(UDSEntry::UDS_LINK_DEST, QStringLiteral("target"));
    }
    if (acl) {
        entry.fastInsert(UDSEntry::UDS_EXTENDED_ACL, 1);
    }
    // A remote URL is used so that the fields left out stay unknown; for a local file the item
    // could fill them in from disk.
    const ZFileItem item(entry, QUrl(QStringLiteral("vtremote://host/")), false, true);
    QCOMPARE(item.permissionsString(), text);
    QCOMPARE(item.permissionsString(), text); // from the cache
    QCOMPARE(item.hasExtendedACL(), acl);
    QCOMPARE(item.isLink(), link);
}

// Size, owner and times are fetched from disk when first asked for, and then kept until refresh()
// is called.
void tst_ZFileItem::lazyStatRunsOnce()
{
    const QString file = path(QStringLiteral("lazy.txt"));
    QVERIFY(VeskTest::writeFile(file, "12345"));
    const ZFileItem item(S_IFREG, 0644, QUrl::fromLocalFile(file));

    // Mode and permissions are known, but the entry is empty: stat once.
    QCOMPARE(item.size(), Vesk::filesize_t(5));
    const UDSEntry entry = item.entry();
    QCOMPARE(entry.numberValue(UDSEntry::UDS_SIZE), 5LL);
    // Neither field was given by the test, so their presence shows that the record was filled by
    // the stat.
    QVERIFY(entry.contains(UDSEntry::UDS_INODE));
    QVERIFY(entry.contains(UDSEntry::UDS_DEVICE_ID));
    QCOMPARE(entry.numberValue(UDSEntry::UDS_FILE_TYPE), static_cast<long long>(S_IFREG));
    QVERIFY(!item.user().isEmpty());
    QVERIFY(!item.group().isEmpty());
    QVERIFY(item.time(ZFileItem::ModificationTime).isValid());

    // The file doubles on disk, yet item and copy still answer 5: the record is not read again on
    // its own. A caller who wants the new size has to call refresh().
    QVERIFY(VeskTest::writeFile(file, "1234567890"));
    QCOMPARE(item.size(), Vesk::filesize_t(5));
    const ZFileItem copy = item;
    QCOMPARE(copy.size(), Vesk::filesize_t(5));

    ZFileItem refreshed = item;
    refreshed.refresh();
    QCOMPARE(refreshed.size(), Vesk::filesize_t(10));
    QCOMPARE(item.size(), Vesk::filesize_t(5)); // the refresh detached
}

// A link to nothing is still an item that can be listed.
void tst_ZFileItem::danglingSymlink()
{
    const QString link = path(QStringLiteral("dangling"));
    QVERIFY(QFile::link(path(QStringLiteral("nowhere")), link));
    const ZFileItem item(QUrl::fromLocalFile(link));
    QVERIFY(item.isLink());
    // With no target to stat, the item reports these placeholder values for type and permissions.
    // The record it hands out must carry the same ones, so that both ways of asking agree.
    QCOMPARE(item.mode(), mode_t(0xE000));
    QCOMPARE(item.permissions(), mode_t(07777));
    const UDSEntry entry = item.entry();
    QCOMPARE(entry.numberValue(UDSEntry::UDS_FILE_TYPE), 0xE000LL);
    QCOMPARE(entry.numberValue(UDSEntry::UDS_ACCESS), 07777LL);
    QCOMPARE(item.linkDest(), path(QStringLiteral("nowhere")));
    QVERIFY(item.overlays().contains(QStringLiteral("emblem-symbolic-link")));
}

void tst_ZFileItem::symlinkToFile()
{
    const QString target = path(QStringLiteral("target.bin"));
    // 300 bytes, so that the size can be told from that of the link itself, which is the length of
    // the path it holds.
    QVERIFY(VeskTest::writeFile(target, QByteArray(300, 'x')));
    const QString link = path(QStringLiteral("link.bin"));
    QVERIFY(QFile::link(target, link));
    const ZFileItem item(QUrl::fromLocalFile(link));
    QVERIFY(item.isLink());
    // Both hold at once: type and size describe the target, while isLink(), linkDest() and the
    // first letter of the permission text describe the link.
    QVERIFY(item.isRegularFile());
    QCOMPARE(item.size(), Vesk::filesize_t(300));
    QCOMPARE(item.linkDest(), target);
    QCOMPARE(item.permissionsString().at(0), QLatin1Char('l'));

    // Replaced by a file of its own, the link is none any more once refreshed.
    ZFileItem replaced = item;
    // Removes the link and leaves its target. A file is then written under the same name, so the
    // URL stays valid while everything behind it changes.
    QVERIFY(QFile::remove(link));
    QVERIFY(VeskTest::writeFile(link, "plain"));
    // A refresh has to drop the link flag along with the permission text and the rest; a cached
    // "l" or link emblem would show that something was kept.
    replaced.refresh();
    QVERIFY(!replaced.isLink());
    QCOMPARE(replaced.size(), Vesk::filesize_t(5));
    QCOMPARE(replaced.permissionsString().at(0), QLatin1Char('-'));
    QVERIFY(!replaced.overlays().contains(QStringLiteral("emblem-symbolic-link")));
    // The copy made before the refresh still describes the link, though it no longer exists.
    QVERIFY(item.isLink());
}

void tst_ZFileItem::sizes()
{
    // A remote item without a size field cannot be stat'ed, so its size is 0, which cannot be told
    // from an empty file.
    const ZFileItem remote(entryNamed(QStringLiteral("r")), QUrl(QStringLiteral("vtremote://host/")), false, true);
    QCOMPARE(remote.size(), Vesk::filesize_t(0));

    UDSEntry unknown = entryNamed(QStringLiteral("u"));
    // A worker may send -1 for a size it does not know. That must come out as 0 and not as a
    // number of its own.
    unknown.fastInsert(UDSEntry::UDS_SIZE, -1);
    QCOMPARE(ZFileItem(unknown, QUrl(QStringLiteral("vtremote://host/")), false, true).size(), Vesk::filesize_t(0));

    const QString file = path(QStringLiteral("sized"));
    QVERIFY(VeskTest::writeFile(file, "abc"));
    // Type and permissions are given but no size. As the file is local, the item looks on disk for
    // what the record lacks and finds 3 bytes.
    UDSEntry local = entryNamed(QStringLiteral("sized"));
    local.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    local.fastInsert(UDSEntry::UDS_ACCESS, 0644);
    QCOMPARE(ZFileItem(local, QUrl::fromLocalFile(m_root), false, true).size(), Vesk::filesize_t(3));
}

// Permissions of -1 mean that the record has none.
void tst_ZFileItem::readableAndWritable_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("writable");

    // 0200 holds no read bit for anybody, so the item is unreadable. One read bit is enough in the
    // row with 0400, as a local user cannot be matched with a remote owner.
    QTest::newRow("remote, no read bits") << QStringLiteral("vtremote://h/f") << 0200 << false << false;
    QTest::newRow("remote, all read bits") << QStringLiteral("vtremote://h/f") << 0444 << true << false;
    QTest::newRow("remote, some read bits") << QStringLiteral("vtremote://h/f") << 0400 << true << false;
    // Without permissions nothing speaks against reading, so the item counts as readable. Writing
    // stays false in all "vtremote" rows, because the protocol does not support it.
    QTest::newRow("remote, unknown") << QStringLiteral("vtremote://h/f") << -1 << true << false;
    // The protocol can write and 0666 allows it, but there is no such file on disk, so the item is
    // not writable. Protocol and permission bits alone do not decide for local files.
    QTest::newRow("writing protocol") << QStringLiteral("file:///nonexistent-folder/f") << 0666 << true << false;
}

void tst_ZFileItem::readableAndWritable()
{
    QFETCH(QString, url);
    QFETCH(int, permissions);
    QFETCH(bool, readable);
    QFETCH(bool, writable);

    UDSEntry entry = entryNamed(QStringLiteral("f"));
    entry.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    if (permissions >= 0) {
        entry.fastInsert(UDSEntry::UDS_ACCESS, permissions);
    }
    // Without further arguments the URL is taken as the item's own, not as the folder it lies in.
    const ZFileItem item(entry, QUrl(url));
    QCOMPARE(item.isReadable(), readable);
    QCOMPARE(item.isWritable(), writable);
}

void tst_ZFileItem::times()
{
    UDSEntry entry = entryNamed(QStringLiteral("t"));
    entry.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    entry.fastInsert(UDSEntry::UDS_ACCESS, 0644);
    // Seconds since the epoch. The access time is left out on purpose, to see what an absent field
    // gives.
    entry.fastInsert(UDSEntry::UDS_MODIFICATION_TIME, 1000000000);
    entry.fastInsert(UDSEntry::UDS_CREATION_TIME, 900000000);
    const ZFileItem item(entry, QUrl(QStringLiteral("vtremote://h/t")));

    QCOMPARE(item.time(ZFileItem::ModificationTime), QDateTime::fromSecsSinceEpoch(1000000000));
    // Compared apart from the value, because two QDateTime objects are equal if they mean the same
    // moment, even in different time zones.
    QCOMPARE(item.time(ZFileItem::ModificationTime).timeSpec(), Qt::LocalTime);
    QCOMPARE(item.time(ZFileItem::CreationTime), QDateTime::fromSecsSinceEpoch(900000000));
    QVERIFY(!item.time(ZFileItem::AccessTime).isValid());
    // A number cast to the enum must give an invalid time and not some other field of the record.
    QVERIFY(!item.time(ZFileItem::FileTimes(3)).isValid());

    // The expected text is made from the system's locale at run time, as its format differs
    // between machines.
    const QString modified = QLocale::system().toString(QDateTime::fromSecsSinceEpoch(1000000000), QLocale::LongFormat);
    QCOMPARE(item.timeString(), modified);
    QCOMPARE(item.timeString(ZFileItem::CreationTime), QLocale::system().toString(QDateTime::fromSecsSinceEpoch(900000000), QLocale::LongFormat));
    // This overload takes the number of a record field. A field that holds no time, such as the
    // size, falls back to the modification time.
    QCOMPARE(item.timeString(uint(UDSEntry::UDS_CREATION_TIME)), item.timeString(ZFileItem::CreationTime));
    QCOMPARE(item.timeString(uint(UDSEntry::UDS_SIZE)), modified);
    QVERIFY(item.timeString(ZFileItem::AccessTime).isEmpty());
}

// Items of a virtual folder may stand for a file on disk or point to another URL.
void tst_ZFileItem::localPaths()
{
    UDSEntry entry = entryNamed(QStringLiteral("doc"));
    entry.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    entry.fastInsert(UDSEntry::UDS_ACCESS, 0644);
    entry.fastInsert(UDSEntry::UDS_LOCAL_PATH, QStringLiteral("/home/ann/doc"));
    entry.fastInsert(UDSEntry::UDS_TARGET_URL, QStringLiteral("https://example.org/doc"));
    const ZFileItem item(entry, QUrl(QStringLiteral("desktop:/doc")));

    // Judged by the URL's scheme alone, so it is false here even though the record names a path on
    // disk.
    QVERIFY(!item.isLocalFile());
    QCOMPARE(item.localPath(), QStringLiteral("/home/ann/doc"));
    // Set to the opposite of what is expected, so that a call that does not write the flag is
    // noticed. The second call below finds it true and must set it to false.
    bool local = false;
    QCOMPARE(item.mostLocalUrl(&local), QUrl::fromLocalFile(QStringLiteral("/home/ann/doc")));
    QVERIFY(local);
    QCOMPARE(item.targetUrl(), QUrl(QStringLiteral("https://example.org/doc")));

    const ZFileItem plain(QUrl(QStringLiteral("vtremote://h/x")));
    // Without a local path in the record, the item's own URL is returned; likewise targetUrl()
    // falls back to url().
    QCOMPARE(plain.mostLocalUrl(&local), QUrl(QStringLiteral("vtremote://h/x")));
    QVERIFY(!local);
    QCOMPARE(plain.targetUrl(), plain.url());
    QVERIFY(plain.isSlow());

    const ZFileItem onDisk(QUrl::fromLocalFile(m_root));
    QVERIFY(onDisk.isLocalFile());
    QCOMPARE(onDisk.localPath(), m_root);
    QVERIFY(!onDisk.isSlow());
}

// Setters must change the item they are called on, bring the values derived from the name up to
// date, and leave copies alone.
void tst_ZFileItem::setters()
{
    ZFileItem item(QUrl(QStringLiteral("vtremote://h/dir/Old.TXT")));
    const ZFileItem copy = item;
    // With true, name() returns the lower-case form. Asking for it before the change gives the
    // item a chance to keep it, so that an outdated one would show up after setName().
    QCOMPARE(item.name(true), QStringLiteral("old.txt"));

    item.setName(QStringLiteral("New.TXT"));
    QCOMPARE(item.name(), QStringLiteral("New.TXT"));
    QCOMPARE(item.name(true), QStringLiteral("new.txt"));
    QCOMPARE(item.text(), QStringLiteral("New.TXT"));
    QCOMPARE(copy.name(), QStringLiteral("Old.TXT"));

    // The entry's name follows when it has one.
    ZFileItem listed(entryNamed(QStringLiteral("a")), QUrl(QStringLiteral("vtremote://h/")), false, true);
    listed.setName(QStringLiteral("b"));
    QCOMPARE(listed.entry().stringValue(UDSEntry::UDS_NAME), QStringLiteral("b"));

    // A new URL brings a new name and a new answer to isLocalFile(), so nothing may remain of the
    // remote URL.
    item.setUrl(QUrl::fromLocalFile(path(QStringLiteral("renamed.txt"))));
    QCOMPARE(item.name(), QStringLiteral("renamed.txt"));
    QVERIFY(item.isLocalFile());
    QCOMPARE(copy.url(), QUrl(QStringLiteral("vtremote://h/dir/Old.TXT")));

    item.setLocalPath(QStringLiteral("/x/y"));
    QCOMPARE(item.entry().stringValue(UDSEntry::UDS_LOCAL_PATH), QStringLiteral("/x/y"));

    ZFileItem delayed(QUrl(QStringLiteral("vtremote://h/a.txt")));
    delayed.setDelayedMimeTypes(true);
    // With the type put off, the icon is provisional until the type has been determined.
    QVERIFY(!delayed.isFinalIconKnown());
}

// The text, a lower-case name and the permission text are kept apart from
// the name only when they differ from it; copies must not share them.
void tst_ZFileItem::textApartFromName()
{
    UDSEntry entry = entryNamed(QStringLiteral("Report.TXT"));
    entry.fastInsert(UDSEntry::UDS_DISPLAY_NAME, QStringLiteral("Quarterly report"));
    entry.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    entry.fastInsert(UDSEntry::UDS_ACCESS, 0644);
    ZFileItem shown(entry, QUrl(QStringLiteral("vtremote://h/dir")), false, true);
    // Asks for both derived texts before the copy is made, so that the copy starts out with them
    // filled in.
    QCOMPARE(shown.name(true), QStringLiteral("report.txt"));
    QCOMPARE(shown.permissionsString(), QStringLiteral("-rw-r--r--"));

    ZFileItem copy = shown;
    // Renaming replaces the display name too, so text() and both forms of the name follow in the
    // copy while the original keeps its three.
    copy.setName(QStringLiteral("Other"));
    QCOMPARE(copy.text(), QStringLiteral("Other"));
    QCOMPARE(copy.name(true), QStringLiteral("other"));
    QCOMPARE(shown.text(), QStringLiteral("Quarterly report"));
    QCOMPARE(shown.name(true), QStringLiteral("report.txt"));

    // An empty name leaves the text as it was, a display name or the old name.
    shown.setName(QString());
    QCOMPARE(shown.name(), QString());
    QCOMPARE(shown.text(), QStringLiteral("Quarterly report"));
    QCOMPARE(shown.name(true), QString());
    copy.setName(QString());
    QCOMPARE(copy.text(), QStringLiteral("Other"));
    // This name equals its own lower-case form. name(true) must return it and not the "other" from
    // before.
    copy.setName(QStringLiteral("lower"));
    QCOMPARE(copy.text(), QStringLiteral("lower"));
    QCOMPARE(copy.name(true), QStringLiteral("lower"));

    // A text that differs from the name goes through a stream.
    const ZFileItem named(entry, QUrl(QStringLiteral("vtremote://h/dir")), false, true);
    QByteArray bytes;
    {
        // The block ends the writing stream before the bytes are read.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << named;
    }
    // Prepared with a lower-case name of its own, to check that reading a stream replaces it along
    // with the name.
    ZFileItem read(QUrl(QStringLiteral("vtremote://h/x/Unrelated")));
    QCOMPARE(read.name(true), QStringLiteral("unrelated"));
    QDataStream in(bytes);
    in >> read;
    QCOMPARE(read.name(), QStringLiteral("Report.TXT"));
    QCOMPARE(read.text(), QStringLiteral("Quarterly report"));
    QCOMPARE(read.name(true), QStringLiteral("report.txt"));

    // A worker's guess keeps the type unconfirmed, also in a copy.
    UDSEntry guessed = entryNamed(QStringLiteral("a.bin"));
    guessed.fastInsert(UDSEntry::UDS_MIME_TYPE, QStringLiteral("text/plain"));
    guessed.fastInsert(UDSEntry::UDS_GUESSED_MIME_TYPE, QStringLiteral("image/png"));
    const ZFileItem guess(guessed, QUrl(QStringLiteral("vtremote://h/dir")), false, true);
    ZFileItem guessCopy = guess;
    guessCopy.setName(QStringLiteral("b.bin"));
    QVERIFY(!guess.isMimeTypeKnown());
    QVERIFY(!guessCopy.isMimeTypeKnown());
    // The icon follows the guessed type, with the slash turned into a dash, and not the
    // "text/plain" the record also holds.
    QCOMPARE(guessCopy.iconName(), QStringLiteral("image-png"));
}

// A listed item's name is the one its entry holds; what empties or
// replaces the entry must not take the name along.
void tst_ZFileItem::listedNameOutlivesItsEntry()
{
    const QString file = path(QStringLiteral("Listed.txt"));
    QVERIFY(VeskTest::writeFile(file, "123"));
    // The empty name leaves a slash at the end of the path, so this also covers joining a name to
    // a folder URL that ends in one.
    const QUrl folder = QUrl::fromLocalFile(path(QString()));
    ZFileItem listed(entryNamed(QStringLiteral("Listed.txt")), folder, false, true);
    // Shares the record with the original at this point. It has to keep the old record, name
    // included, when the original gets a new one.
    const ZFileItem copy = listed;
    QCOMPARE(listed.name(), QStringLiteral("Listed.txt"));
    QCOMPARE(listed.name(true), QStringLiteral("listed.txt"));

    // Stat'ed again, the entry no longer names the item, yet the item keeps its name.
    listed.refresh();
    QVERIFY(!listed.entry().contains(UDSEntry::UDS_NAME));
    QCOMPARE(listed.size(), Vesk::filesize_t(3));
    QCOMPARE(listed.name(), QStringLiteral("Listed.txt"));
    QCOMPARE(listed.text(), QStringLiteral("Listed.txt"));
    QCOMPARE(listed.name(true), QStringLiteral("listed.txt"));
    // After the refresh the record has no name field, and renaming does not bring one back; the
    // name is then held by the item alone.
    listed.setName(QStringLiteral("Other.txt"));
    QCOMPARE(listed.name(), QStringLiteral("Other.txt"));
    QVERIFY(!listed.entry().contains(UDSEntry::UDS_NAME));
    QCOMPARE(copy.name(), QStringLiteral("Listed.txt"));
    QCOMPARE(copy.entry().stringValue(UDSEntry::UDS_NAME), QStringLiteral("Listed.txt"));

    // A listed item read from a stream takes the streamed name, and keeps it through the stat.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << ZFileItem(QUrl::fromLocalFile(file));
    }
    // There is no file called "gone", so the right name and the 3 bytes below can come only from
    // what was streamed and the stat of that URL.
    ZFileItem target(entryNamed(QStringLiteral("gone")), folder, false, true);
    QDataStream in(bytes);
    in >> target;
    QCOMPARE(target.name(), QStringLiteral("Listed.txt"));
    QCOMPARE(target.size(), Vesk::filesize_t(3));
    QVERIFY(target == ZFileItem(QUrl::fromLocalFile(file)));
}

// Two kinds of comparison: cmp() looks at what is known of the files and ignores the folder, while
// == and < look at the URL.
void tst_ZFileItem::compareAndEquality()
{
    UDSEntry entry = entryNamed(QStringLiteral("same"));
    entry.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    entry.fastInsert(UDSEntry::UDS_ACCESS, 0644);
    entry.fastInsert(UDSEntry::UDS_SIZE, 10);
    entry.fastInsert(UDSEntry::UDS_MODIFICATION_TIME, 5);
    const ZFileItem a(entry, QUrl(QStringLiteral("vtremote://h/one/same")));
    const ZFileItem b(entry, QUrl(QStringLiteral("vtremote://h/two/same")));
    // Same record under different URLs, so the contents agree and the items are still unequal. The
    // item built from the URL alone equals "a" without having any of its fields.
    QVERIFY(a.cmp(b));
    QVERIFY(a != b);
    QVERIFY(a == ZFileItem(QUrl(QStringLiteral("vtremote://h/one/same"))));

    UDSEntry changed = entry;
    // Each changed record differs from the first in one field, so each check shows that this field
    // takes part in the comparison.
    changed.replace(UDSEntry::UDS_MODIFICATION_TIME, 6);
    QVERIFY(!a.cmp(ZFileItem(changed, a.url())));
    UDSEntry bigger = entry;
    bigger.replace(UDSEntry::UDS_SIZE, 11);
    QVERIFY(!a.cmp(ZFileItem(bigger, a.url())));
    UDSEntry hidden = entry;
    hidden.fastInsert(UDSEntry::UDS_HIDDEN, 1);
    QVERIFY(!a.cmp(ZFileItem(hidden, a.url())));
    UDSEntry acl = entry;
    acl.fastInsert(UDSEntry::UDS_EXTENDED_ACL, 0);
    QVERIFY(a.cmp(ZFileItem(acl, a.url()))); // absent counts as 0

    // One record stat'ed, the other not: both are compared after the stat.
    const QString file = path(QStringLiteral("cmp.txt"));
    QVERIFY(VeskTest::writeFile(file, "x"));
    const ZFileItem statted(QUrl::fromLocalFile(file));
    // Asking for the size makes this item stat its file; the one it is compared with is new and
    // has not done so.
    QVERIFY(statted.size() == 1);
    QVERIFY(statted.cmp(ZFileItem(QUrl::fromLocalFile(file))));

    QVERIFY(ZFileItem(QUrl(QStringLiteral("vtremote://h/a"))) < ZFileItem(QUrl(QStringLiteral("vtremote://h/b"))));
    QVERIFY(ZFileItem(QUrl(QStringLiteral("vtremote://h/a"))) < QUrl(QStringLiteral("vtremote://h/b")));

    QString text;
    QDebug(&text) << a;
    QCOMPARE(text, QStringLiteral("[ZFileItem for QUrl(\"vtremote://h/one/same\")] "));
}

// A stream carries what identifies an item, not what was learned about the file.
void tst_ZFileItem::streaming()
{
    const QString file = path(QStringLiteral("streamed.txt"));
    QVERIFY(VeskTest::writeFile(file, "1"));
    const ZFileItem original(QUrl::fromLocalFile(file), QStringLiteral("text/plain"));
    QVERIFY(original.isMimeTypeKnown());

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << original;
    }
    // The file grows after the item was written. The size of 2 expected below therefore shows that
    // the reader stats the file again and takes no size from the stream.
    QVERIFY(VeskTest::writeFile(file, "12"));

    // Has a known type of its own. After reading, neither this type nor that of the original may
    // count as known, since the one belongs to another file and the other is not sent.
    ZFileItem target(QUrl(QStringLiteral("vtremote://h/other")), QStringLiteral("image/png"));
    QDataStream in(bytes);
    in >> target;
    QCOMPARE(target.url(), original.url());
    QCOMPARE(target.name(), original.name());
    QCOMPARE(target.text(), original.text());
    QVERIFY(target.isLocalFile());
    QVERIFY(!target.isMimeTypeKnown());
    QCOMPARE(target.size(), Vesk::filesize_t(2));

    QByteArray nullBytes;
    {
        QDataStream out(&nullBytes, QIODevice::WriteOnly);
        out << ZFileItem();
    }
    // Works in this direction: reading a null item makes a real one null. The opposite, reading a
    // real item into a null one, is refused with a warning.
    ZFileItem becomesNull(QUrl(QStringLiteral("vtremote://h/x")));
    QDataStream nullIn(nullBytes);
    nullIn >> becomesNull;
    QVERIFY(becomesNull.isNull());

    ZFileItem stillNull;
    QDataStream again(bytes);
    QTest::ignoreMessage(QtWarningMsg, "null item");
    again >> stillNull;
    QVERIFY(stillNull.isNull());
    // The refusal is no error of the stream, so a caller can go on reading from it.
    QCOMPARE(again.status(), QDataStream::Ok);

    // A stream cut short leaves no item half made.
    ZFileItem cut(QUrl(QStringLiteral("vtremote://h/cut")));
    // Half of the bytes end in the middle of the item's data, and the reader must be able to see
    // that from the stream's status.
    QDataStream truncated(bytes.left(bytes.size() / 2));
    truncated >> cut;
    QVERIFY(truncated.status() != QDataStream::Ok);
}

// Checks what scripts and QML can reach through the meta-object.
void tst_ZFileItem::gadget()
{
    const QMetaObject &meta = ZFileItem::staticMetaObject;
    // Compared as an exact list, in the order of declaration, which moc keeps. Adding, removing or
    // moving a property means changing this list as well.
    const QStringList expected{"url",          "user",        "group",         "isLink",          "isDir",        "isFile",           "isReadable",
                               "isWritable",   "isHidden",    "isSlow",        "isDesktopFile",   "linkDest",     "targetUrl",        "localPath",
                               "isLocalFile",  "text",        "name",          "mimetype",        "determineMimeType", "currentMimeType", "isFinalIconKnown",
                               "isMimeTypeKnown", "mimeComment", "iconName",   "overlays",        "comment",      "getStatusBarInfo", "isRegularFile"};
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        names.append(QString::fromLatin1(meta.property(i).name()));
    }
    QCOMPARE(names, expected);

    ZFileItem item(QUrl(QStringLiteral("vtremote://h/dir/file.txt")));
    const QMetaProperty name = meta.property(meta.indexOfProperty("name"));
    QCOMPARE(name.readOnGadget(&item).toString(), QStringLiteral("file.txt"));
    // Writing through the property must reach setName(). "text" has no setter, so it must not be
    // offered as writable.
    QVERIFY(name.writeOnGadget(&item, QStringLiteral("renamed.txt")));
    QCOMPARE(item.name(), QStringLiteral("renamed.txt"));
    QVERIFY(!meta.property(meta.indexOfProperty("text")).isWritable());

    // The conversion to QVariant needs the type to be declared to the meta-type system under the
    // name compared here.
    const QVariant variant = item;
    QCOMPARE(QByteArray(variant.typeName()), QByteArray("ZFileItem"));
    QCOMPARE(variant.value<ZFileItem>().url(), item.url());
    // indexOfMethod() wants the signature in normalised form and gives -1 for an unknown one. The
    // form without an argument must be found as an entry of its own.
    QVERIFY(meta.indexOfMethod("timeString()") >= 0);
    QVERIFY(meta.indexOfMethod("timeString(ZFileItem::FileTimes)") >= 0);
    QVERIFY(meta.indexOfMethod("time(ZFileItem::FileTimes)") >= 0);
}

// With delayed types, currentMimeType() answers from what is at hand, the name or the mode, and
// leaves the full look to mimetype().
void tst_ZFileItem::delayedMimeTypes()
{
    QMimeDatabase db;
    const ZFileItem one(ZFileItem(S_IFREG, 0644, QUrl(QStringLiteral("vtremote://h/notes.txt")), true));
    // Makes sure of what the next checks assume: the installed database knows one type for this
    // name. One match is good enough to count as known.
    QCOMPARE(db.mimeTypesForFileName(QStringLiteral("notes.txt")).size(), 1);
    QCOMPARE(one.currentMimeType().name(), QStringLiteral("text/plain"));
    QVERIFY(one.isMimeTypeKnown());
    QVERIFY(!one.isFinalIconKnown());

    const ZFileItem none(S_IFREG, 0644, QUrl(QStringLiteral("vtremote://h/data.zz-unknown-ext")), true);
    // A name without a match gets the default type, which says nothing about the file and so does
    // not count as known.
    QCOMPARE(none.currentMimeType().name(), QStringLiteral("application/octet-stream"));
    QVERIFY(!none.isMimeTypeKnown());

    QString ambiguous;
    // Which endings stand for several types depends on the installed database, so a few candidates
    // are tried. If none of them is ambiguous, the check is left out instead of failing.
    for (const char *candidate : {"a.ts", "a.m", "a.sub", "a.cls", "a.asc", "a.bak"}) {
        if (db.mimeTypesForFileName(QLatin1String(candidate)).size() > 1) {
            ambiguous = QLatin1String(candidate);
            break;
        }
    }
    if (!ambiguous.isEmpty()) {
        const ZFileItem two(S_IFREG, 0644, QUrl(QStringLiteral("vtremote://h/") + ambiguous), true);
        // Among several candidates the first is shown for the time being, but the type stays
        // unknown until determined.
        QCOMPARE(two.currentMimeType(), db.mimeTypesForFileName(ambiguous).first());
        QVERIFY(!two.isMimeTypeKnown());
    }

    // The final type ends the delay.
    const QString file = path(QStringLiteral("delayed.txt"));
    QVERIFY(VeskTest::writeFile(file, "plain text"));
    const ZFileItem local(S_IFREG, 0644, QUrl::fromLocalFile(file), true);
    QCOMPARE(local.currentMimeType().name(), QStringLiteral("text/plain"));
    QVERIFY(!local.isFinalIconKnown());
    QCOMPARE(local.mimetype(), QStringLiteral("text/plain"));
    QVERIFY(local.isFinalIconKnown());
    QCOMPARE(local.iconName(), QStringLiteral("text-plain"));

    // The mode alone tells that this is a folder, so its type is right from the start, even for a
    // remote URL and with the delay on.
    const ZFileItem folder(S_IFDIR, 0755, QUrl(QStringLiteral("vtremote://h/dir")), true);
    QCOMPARE(folder.currentMimeType().name(), QStringLiteral("inode/directory"));
    QCOMPARE(folder.mimetype(), QStringLiteral("inode/directory"));
}

void tst_ZFileItem::skipMimeTypeFromContent()
{
    // Not even the ending "html" is used for a web address: the item gets the default type, as the
    // name in such an address need not tell what the server sends.
    const ZFileItem web(QUrl(QStringLiteral("http://example.org/page.html")), ZFileItem::SkipMimeTypeFromContent);
    QCOMPARE(web.mimetype(), QStringLiteral("application/octet-stream"));
    QVERIFY(!web.isDir());
    const ZFileItem mail(QUrl(QStringLiteral("mailto:ann@example.org")), ZFileItem::SkipMimeTypeFromContent);
    QCOMPARE(mail.mimetype(), QStringLiteral("application/octet-stream"));

    // A local file is judged by its name only, whatever it holds.
    const QString file = path(QStringLiteral("looks.txt"));
    // The contents are XHTML while the name says plain text, so the result shows which of the two
    // was used.
    QVERIFY(VeskTest::writeFile(file, "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"></html>"));
    QCOMPARE(ZFileItem(QUrl::fromLocalFile(file), ZFileItem::SkipMimeTypeFromContent).mimetype(), QStringLiteral("text/plain"));
    // In this mode a folder is not recognised by itself, although it exists on disk. A caller who
    // knows better states the type, as in the next line.
    QVERIFY(!ZFileItem(QUrl::fromLocalFile(m_root), ZFileItem::SkipMimeTypeFromContent).isDir());
    QVERIFY(ZFileItem(QUrl::fromLocalFile(m_root), QStringLiteral("inode/directory")).isDir());
}

void tst_ZFileItem::knownMimeType()
{
    const ZFileItem png(QUrl(QStringLiteral("vtremote://h/x")), QStringLiteral("image/png"));
    QVERIFY(png.isMimeTypeKnown());
    QCOMPARE(png.mimetype(), QStringLiteral("image/png"));
    // A type made of blanks counts as none given, so it does not end up as a known type with a
    // meaningless name.
    const ZFileItem blank(QUrl(QStringLiteral("vtremote://h/x.txt")), QStringLiteral("   "));
    QVERIFY(!blank.isMimeTypeKnown());

    ZFileItem refreshed = png;
    // Forgets the type of this item; the one it was copied from keeps its own.
    refreshed.refreshMimeType();
    QVERIFY(!refreshed.isMimeTypeKnown());
    QVERIFY(png.isMimeTypeKnown());
}

// Shows the order in which sources for the icon are asked: the worker's icon name, then the
// guessed type, then the type itself. The type's icon is its name with a dash for the slash, so
// "text/html" gives "text-html".
void tst_ZFileItem::iconNames()
{
    UDSEntry named = entryNamed(QStringLiteral("a.txt"));
    named.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    named.fastInsert(UDSEntry::UDS_ICON_NAME, QStringLiteral("worker-icon"));
    named.fastInsert(UDSEntry::UDS_MIME_TYPE, QStringLiteral("text/plain"));
    QCOMPARE(ZFileItem(named, QUrl(QStringLiteral("vtremote://h/")), false, true).iconName(), QStringLiteral("worker-icon"));

    UDSEntry guessed = entryNamed(QStringLiteral("a.txt"));
    guessed.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    guessed.fastInsert(UDSEntry::UDS_MIME_TYPE, QStringLiteral("text/plain"));
    guessed.fastInsert(UDSEntry::UDS_GUESSED_MIME_TYPE, QStringLiteral("image/png"));
    const ZFileItem guess(guessed, QUrl(QStringLiteral("vtremote://h/")), false, true);
    QCOMPARE(guess.iconName(), QStringLiteral("image-png"));
    QVERIFY(!guess.isMimeTypeKnown());

    QCOMPARE(ZFileItem(QUrl(QStringLiteral("vtremote://h/x")), QStringLiteral("text/html")).iconName(), QStringLiteral("text-html"));
}

// A link to the trash has two icons, and the trash's own status file decides between them:
// Empty=true takes EmptyIcon, Empty=false takes Icon.
void tst_ZFileItem::trashLinkIcon()
{
    const QString link = path(QStringLiteral("trash.desktop"));
    QVERIFY(VeskTest::writeFile(link, "[Desktop Entry]\nType=Link\nURL=trash:/\nIcon=user-trash-full\nEmptyIcon=user-trash\n"));
    const QString trashrc = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/trashrc");

    QVERIFY(VeskTest::writeFile(trashrc, "[Status]\nEmpty=true\n"));
    // A new item is made for each check, so that no answer kept from the previous state can be
    // returned.
    QCOMPARE(ZFileItem(QUrl::fromLocalFile(link)).iconName(), QStringLiteral("user-trash"));
    QVERIFY(VeskTest::writeFile(trashrc, "[Status]\nEmpty=false\n"));
    QCOMPARE(ZFileItem(QUrl::fromLocalFile(link)).iconName(), QStringLiteral("user-trash-full"));
    // Without the status file the trash counts as empty. Removing it also leaves no setting behind
    // for later tests.
    QFile::remove(trashrc);
    QCOMPARE(ZFileItem(QUrl::fromLocalFile(link)).iconName(), QStringLiteral("user-trash"));

    const QString other = path(QStringLiteral("web.desktop"));
    // EmptyIcon matters for links to the trash alone; a link to another address keeps its Icon.
    QVERIFY(VeskTest::writeFile(other, "[Desktop Entry]\nType=Link\nURL=https://example.org\nIcon=web-browser\nEmptyIcon=x\n"));
    QCOMPARE(ZFileItem(QUrl::fromLocalFile(other)).iconName(), QStringLiteral("web-browser"));
}

void tst_ZFileItem::directoryFileIcon()
{
    const QString folder = path(QStringLiteral("decorated"));
    QVERIFY(QDir().mkpath(folder));
    // An icon starting with "./" is taken relative to the folder and comes back as a full path.
    // The image is never created here, so the path is returned without checking that it exists.
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/.directory"), "[Desktop Entry]\nIcon=./folder-icon.png\nComment=My things\n"));
    const ZFileItem item(QUrl::fromLocalFile(folder));
    QVERIFY(item.isDir());
    QCOMPARE(item.iconName(), folder + QStringLiteral("/folder-icon.png"));
    QCOMPARE(item.mimeComment(), QStringLiteral("My things"));

    const QString empty = path(QStringLiteral("emptybox"));
    QVERIFY(QDir().mkpath(empty));
    QVERIFY(VeskTest::writeFile(empty + QStringLiteral("/.directory"), "[Desktop Entry]\nIcon=box-full\nEmptyIcon=box-empty\n"));
    // The folder holds nothing but its ".directory" file and counts as empty all the same. One
    // more file is enough to switch to the other icon.
    QCOMPARE(ZFileItem(QUrl::fromLocalFile(empty)).iconName(), QStringLiteral("box-empty"));
    QVERIFY(VeskTest::writeFile(empty + QStringLiteral("/content"), "x"));
    QCOMPARE(ZFileItem(QUrl::fromLocalFile(empty)).iconName(), QStringLiteral("box-full"));

    const QString plain = path(QStringLiteral("plainfolder"));
    QVERIFY(QDir().mkpath(plain));
    // Without a ".directory" file the icon is that of the folder type.
    QCOMPARE(ZFileItem(QUrl::fromLocalFile(plain)).iconName(), QStringLiteral("inode-directory"));
}

void tst_ZFileItem::overlays()
{
    UDSEntry entry = entryNamed(QStringLiteral(".secret"));
    entry.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    // No permission bits at all make the item unreadable, which gives it the locked emblem.
    entry.fastInsert(UDSEntry::UDS_ACCESS, 0);
    // The worker's overlays are separated by commas, and the empty part between two commas is
    // dropped.
    entry.fastInsert(UDSEntry::UDS_ICON_OVERLAY_NAMES, QStringLiteral("first,,second"));
    entry.fastInsert(UDSEntry::UDS_LINK_DEST, QStringLiteral("/elsewhere"));
    const ZFileItem item(entry, QUrl(QStringLiteral("vtremote://h/")), false, true);
    // The order is part of the check: the worker's own names first, then link, locked and hidden.
    QCOMPARE(item.overlays(), (QStringList{"first", "second", "emblem-symbolic-link", "emblem-locked", "hidden"}));

    // A desktop file that may not run unasked.
    const QString untrusted = path(QStringLiteral("untrusted.desktop"));
    QVERIFY(VeskTest::writeFile(untrusted, "[Desktop Entry]\nType=Application\nExec=rm -rf ~\n"));
    // The file is only read, never run. Both checks use the same contents and differ in the
    // owner's execute bit alone: without it the emblem is there, with it it is gone.
    QFile::setPermissions(untrusted, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QVERIFY(ZFileItem(QUrl::fromLocalFile(untrusted)).overlays().contains(QStringLiteral("emblem-important")));
    QFile::setPermissions(untrusted, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ReadOther);
    QVERIFY(!ZFileItem(QUrl::fromLocalFile(untrusted)).overlays().contains(QStringLiteral("emblem-important")));

    // A folder exported over NFS.
    QCOMPARE(ZFileItem(QUrl::fromLocalFile(path(QStringLiteral("exported")))).overlays(), QStringList{"emblem-shared"});
    // The folder above an exported one is not marked itself.
    QVERIFY(ZFileItem(QUrl::fromLocalFile(m_root)).overlays().isEmpty());
}

// The description of a file's type has several sources: the worker's display type, the comment in
// a desktop file, and last the description from the MIME database.
void tst_ZFileItem::comments()
{
    UDSEntry entry = entryNamed(QStringLiteral("a.txt"));
    entry.fastInsert(UDSEntry::UDS_DISPLAY_TYPE, QStringLiteral("Worker's own type"));
    QCOMPARE(ZFileItem(entry, QUrl(QStringLiteral("vtremote://h/")), false, true).mimeComment(), QStringLiteral("Worker's own type"));

    const QString desktop = path(QStringLiteral("commented.desktop"));
    QVERIFY(VeskTest::writeFile(desktop, "[Desktop Entry]\nType=Application\nExec=true\nComment=Runs nothing\n"));
    QCOMPARE(ZFileItem(QUrl::fromLocalFile(desktop)).mimeComment(), QStringLiteral("Runs nothing"));

    QMimeDatabase db;
    QCOMPARE(ZFileItem(QUrl(QStringLiteral("vtremote://h/x")), QStringLiteral("text/plain")).mimeComment(),
             db.mimeTypeForName(QStringLiteral("text/plain")).comment());
}

void tst_ZFileItem::statusBarInfo()
{
    QMimeDatabase db;
    // Taken from the database instead of being written out, since it depends on the installation
    // and the language.
    const QString plainComment = db.mimeTypeForName(QStringLiteral("text/plain")).comment();

    const QString file = path(QStringLiteral("status.txt"));
    QVERIFY(VeskTest::writeFile(file, QByteArray(2048, 'a')));
    const ZFileItem regular(QUrl::fromLocalFile(file));
    // Name, type and size for a regular file. Passing both values in a single arg() call keeps a
    // percent sign in the first from being taken for the place of the second.
    QCOMPARE(regular.getStatusBarInfo(), QStringLiteral("status.txt (%1, %2)").arg(plainComment, Vesk::convertSize(2048)));

    const QString link = path(QStringLiteral("status-link.txt"));
    QVERIFY(QFile::link(file, link));
    const ZFileItem linked(QUrl::fromLocalFile(link));
    // For a link the target takes the place of the size.
    QCOMPARE(linked.getStatusBarInfo(), QStringLiteral("status-link.txt (%1, Link to %2)").arg(plainComment, file));

    // Relative targets, as workers list them, lie beside the link, local or
    // remote; they are no host names.
    const QString relativeLink = path(QStringLiteral("status-relative.txt"));
    QVERIFY(QFile::link(QStringLiteral("status.txt"), relativeLink));
    UDSEntry localRelative = entryNamed(QStringLiteral("status-relative.txt"));
    localRelative.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    localRelative.fastInsert(UDSEntry::UDS_ACCESS, 0644);
    // The record holds the bare "status.txt", as the link does. The text expected below has it
    // joined to the folder, so it equals the full path of the file from the first check.
    localRelative.fastInsert(UDSEntry::UDS_LINK_DEST, QStringLiteral("status.txt"));
    const ZFileItem listedLink(localRelative, QUrl::fromLocalFile(m_root), false, true);
    QCOMPARE(listedLink.getStatusBarInfo(), QStringLiteral("status-relative.txt (%1, Link to %2)").arg(listedLink.mimeComment(), file));
    UDSEntry remoteRelative = entryNamed(QStringLiteral("latest"));
    remoteRelative.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    remoteRelative.fastInsert(UDSEntry::UDS_LINK_DEST, QStringLiteral("release-2.tar"));
    remoteRelative.fastInsert(UDSEntry::UDS_DISPLAY_TYPE, QStringLiteral("Archive"));
    QCOMPARE(ZFileItem(remoteRelative, QUrl(QStringLiteral("vtremote://h/pub")), false, true).getStatusBarInfo(),
             QStringLiteral("latest (Archive, Link to vtremote://h/pub/release-2.tar)"));

    // A target that is already a full URL is shown as it is and not joined to the folder.
    UDSEntry remote = entryNamed(QStringLiteral("bookmark"));
    remote.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    remote.fastInsert(UDSEntry::UDS_LINK_DEST, QStringLiteral("https://example.org/x"));
    remote.fastInsert(UDSEntry::UDS_DISPLAY_TYPE, QStringLiteral("Bookmark"));
    QCOMPARE(ZFileItem(remote, QUrl(QStringLiteral("vtremote://h/")), false, true).getStatusBarInfo(),
             QStringLiteral("bookmark (Bookmark, Link to https://example.org/x)"));

    UDSEntry pointing = entryNamed(QStringLiteral("shortcut"));
    pointing.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFREG);
    // An item with a target URL is described by that target alone: "Shortcut" does not appear in
    // the result, and the home folder is shortened to "~".
    pointing.fastInsert(UDSEntry::UDS_TARGET_URL, QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Documents")).toString());
    pointing.fastInsert(UDSEntry::UDS_DISPLAY_TYPE, QStringLiteral("Shortcut"));
    QCOMPARE(ZFileItem(pointing, QUrl(QStringLiteral("vtremote://h/")), false, true).getStatusBarInfo(),
             QStringLiteral("shortcut (Points to ~/Documents)"));

    UDSEntry folder = entryNamed(QStringLiteral("dir"));
    folder.fastInsert(UDSEntry::UDS_FILE_TYPE, S_IFDIR);
    folder.fastInsert(UDSEntry::UDS_DISPLAY_TYPE, QStringLiteral("Folder"));
    // A folder gets its type and no size.
    QCOMPARE(ZFileItem(folder, QUrl(QStringLiteral("vtremote://h/")), false, true).getStatusBarInfo(), QStringLiteral("dir (Folder)"));
}

void tst_ZFileItem::desktopFilesAndDrops()
{
    const QString desktop = path(QStringLiteral("app.desktop"));
    QVERIFY(VeskTest::writeFile(desktop, "[Desktop Entry]\nType=Application\nExec=true\n"));
    QVERIFY(ZFileItem(QUrl::fromLocalFile(desktop)).isDesktopFile());
    QVERIFY(ZFileItem(QUrl::fromLocalFile(desktop)).acceptsDrops());
    // Even with the desktop type given, a remote item does not count as a desktop file, since it
    // cannot be read as a local one.
    QVERIFY(!ZFileItem(QUrl(QStringLiteral("vtremote://h/app.desktop")), QStringLiteral("application/x-desktop")).isDesktopFile());

    const QString text = path(QStringLiteral("drop.txt"));
    QVERIFY(VeskTest::writeFile(text, "x"));
    // Sets the permissions outright, so the result does not hang on the umask. A plain text file
    // takes no drops until the owner's execute bit, set below, makes it something that can be
    // started.
    QFile::setPermissions(text, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!ZFileItem(QUrl::fromLocalFile(text)).isDesktopFile());
    QVERIFY(!ZFileItem(QUrl::fromLocalFile(text)).acceptsDrops());
    QFile::setPermissions(text, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(ZFileItem(QUrl::fromLocalFile(text)).acceptsDrops());

    QVERIFY(ZFileItem(QUrl::fromLocalFile(m_root)).acceptsDrops());
    // Nothing is known of this remote item that would make it a folder or a program, so it accepts
    // nothing.
    QVERIFY(!ZFileItem(QUrl(QStringLiteral("vtremote://h/file"))).acceptsDrops());
}

// The generated moc file included below is needed because the class with Q_OBJECT is defined in
// this source file and not in a header.
VESK_TEST_MAIN(tst_ZFileItem)

#include "tst_zfileitem.moc"
