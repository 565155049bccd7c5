/*
 * Builds selections of file items and checks what ZFileItemListProperties concludes about them as
 * a whole: local or not, folders or files, common MIME type, and which operations are supported.
 * initTestCase() first writes three protocol descriptions, and the capability checks depend on
 * them, because an item's scheme decides what can be done with it. Remote items are filled in by
 * hand in remoteItem(), while most local ones are real files below m_root, so that folder
 * permissions count. The tests share that folder but use different file names in it.
 */
#include "vesktest.h"

#include "udsentry.h"
#include "zfileitem.h"
#include "zfileitemlistproperties.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using Vesk::UDSEntry;

namespace
{
ZFileItem remoteItem(const QString &url, mode_t type, const QString &mimeType = QString())
{
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, QUrl(url).fileName());
    entry.fastInsert(UDSEntry::UDS_FILE_TYPE, type);
    entry.fastInsert(UDSEntry::UDS_ACCESS, 0644);
    if (!mimeType.isEmpty()) {
        entry.fastInsert(UDSEntry::UDS_MIME_TYPE, mimeType);
    }
    return ZFileItem(entry, QUrl(url));
}
}

class tst_ZFileItemListProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot by its name before the first test, and a failure here keeps the
    // tests from running.
    void initTestCase();
    void emptySelection();
    void list();
    void foldersAndFiles();
    void localFilesInWritableFolders();
    void readOnlyFolder();
    void remoteAmongLocal();
    void mimeTypes_data();
    void mimeTypes();
    void copiesShareTheRecord();

private:
    // Removed with its contents when the test object is destroyed. That needs write permission on
    // the folders inside, which is why readOnlyFolder() gives it back.
    QTemporaryDir m_dir;
    QString m_root;
};

void tst_ZFileItemListProperties::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // canonicalFilePath() resolves symbolic links and returns an empty string for a missing path,
    // so m_dir has to be checked first.
    m_root = QFileInfo(m_dir.path()).canonicalFilePath();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zservices5/");
    // The file protocol allows reading, writing, deleting and moving, so a refusal for a local
    // selection must come from its folder.
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("file.protocol"),
                                "[Protocol]\nprotocol=file\nexec=vesk_file\ninput=none\noutput=filesystem\nlisting=Name,Type\n"
                                "reading=true\nwriting=true\nmakedir=true\ndeleting=true\nmoving=true\nClass=:local\n"));
    // Deleting is allowed here but moving is not, so the two answers can be told apart.
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("vtremote.protocol"),
                                "[Protocol]\nprotocol=vtremote\nexec=vesk_vtremote\ninput=none\noutput=filesystem\nlisting=Name,Type\n"
                                "reading=true\nwriting=true\ndeleting=true\nmoving=false\nClass=:internet\n"));
    // The reverse case: moving is declared without deleting. A check that looked at the moving
    // entry alone would wrongly say yes.
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("vtreadonly.protocol"),
                                "[Protocol]\nprotocol=vtreadonly\nexec=vesk_vtreadonly\ninput=none\noutput=filesystem\nlisting=Name,Type\n"
                                "reading=true\nwriting=false\ndeleting=false\nmoving=true\nClass=:internet\n"));
}

void tst_ZFileItemListProperties::emptySelection()
{
    const ZFileItemListProperties props;
    // With no items nothing contradicts "local", so this is true, while the type checks and the
    // four capabilities are false.
    QVERIFY(props.isLocal());
    QVERIFY(!props.isDirectory());
    QVERIFY(!props.isFile());
    QVERIFY(!props.supportsReading());
    QVERIFY(!props.supportsDeleting());
    QVERIFY(!props.supportsWriting());
    QVERIFY(!props.supportsMoving());
    QVERIFY(props.mimeType().isEmpty());
    QVERIFY(props.mimeGroup().isEmpty());
    QVERIFY(props.items().isEmpty());

    // An explicitly passed empty list must give the same answers as the default constructor.
    const ZFileItemListProperties fromEmpty{ZFileItemList()};
    QVERIFY(fromEmpty.isLocal());
    QVERIFY(!fromEmpty.supportsReading());
}

void tst_ZFileItemListProperties::list()
{
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, QStringLiteral("b"));
    entry.fastInsert(UDSEntry::UDS_TARGET_URL, QStringLiteral("https://example.org/target"));
    const ZFileItem a(QUrl(QStringLiteral("vtremote://h/a")));
    const ZFileItem b(entry, QUrl(QStringLiteral("vtremote://h/")), false, true);
    const ZFileItemList items{a, b};

    QCOMPARE(items.findByName(QStringLiteral("b")).url(), QUrl(QStringLiteral("vtremote://h/b")));
    QCOMPARE(items.findByUrl(QUrl(QStringLiteral("vtremote://h/a"))).name(), QStringLiteral("a"));
    // A search without a match gives a null item, which the caller has to test for.
    QVERIFY(items.findByName(QStringLiteral("c")).isNull());
    QVERIFY(items.findByUrl(QUrl(QStringLiteral("vtremote://h/c"))).isNull());
    QCOMPARE(items.urlList(), (QList<QUrl>{QUrl(QStringLiteral("vtremote://h/a")), QUrl(QStringLiteral("vtremote://h/b"))}));
    // Item a has no target URL and falls back to its own URL, so the list keeps its length and
    // order.
    QCOMPARE(items.targetUrlList(), (QList<QUrl>{QUrl(QStringLiteral("vtremote://h/a")), QUrl(QStringLiteral("https://example.org/target"))}));

    const ZFileItemListProperties props(items);
    QCOMPARE(props.urlList(), items.targetUrlList());
    QCOMPARE(props.items().size(), 2);
    QCOMPARE(ZFileItemList(QList<ZFileItem>{a}).size(), 1);
}

void tst_ZFileItemListProperties::foldersAndFiles()
{
    const ZFileItem folder = remoteItem(QStringLiteral("vtremote://h/dir"), S_IFDIR);
    const ZFileItem file = remoteItem(QStringLiteral("vtremote://h/file"), S_IFREG);

    // isDirectory() and isFile() both need the whole selection to agree, so one folder and one
    // file make both false.
    const ZFileItemListProperties both(ZFileItemList{folder, file});
    QVERIFY(!both.isDirectory());
    QVERIFY(!both.isFile());
    QVERIFY(!both.isLocal());

    const ZFileItemListProperties folders(ZFileItemList{folder, remoteItem(QStringLiteral("vtremote://h/dir2"), S_IFDIR)});
    QVERIFY(folders.isDirectory());
    QVERIFY(!folders.isFile());
    QVERIFY(folders.supportsReading());
    QVERIFY(folders.supportsWriting());
    QVERIFY(folders.supportsDeleting());
    QVERIFY(!folders.supportsMoving()); // the protocol cannot move

    // Moving needs deleting too.
    const ZFileItemListProperties readOnly(ZFileItemList{remoteItem(QStringLiteral("vtreadonly://h/f"), S_IFREG)});
    QVERIFY(readOnly.supportsReading());
    QVERIFY(!readOnly.supportsDeleting());
    QVERIFY(!readOnly.supportsMoving());
    QVERIFY(!readOnly.supportsWriting());

    // An unknown protocol supports nothing.
    const ZFileItemListProperties unknown(ZFileItemList{remoteItem(QStringLiteral("vtunknown://h/f"), S_IFREG)});
    QVERIFY(!unknown.supportsReading());
    // The type is taken from the entry, so it is known even when the protocol is not.
    QVERIFY(unknown.isFile());
}

void tst_ZFileItemListProperties::localFilesInWritableFolders()
{
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/a.txt"), "a"));
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/b.txt"), "b"));
    // Deleting or moving a local file changes its folder, so the protocol and the parent folder
    // must both allow it. Here they do.
    const ZFileItemListProperties props(
        ZFileItemList{ZFileItem(QUrl::fromLocalFile(m_root + QStringLiteral("/a.txt"))), ZFileItem(QUrl::fromLocalFile(m_root + QStringLiteral("/b.txt")))});
    QVERIFY(props.isLocal());
    QVERIFY(props.isFile());
    QVERIFY(props.supportsReading());
    QVERIFY(props.supportsDeleting());
    QVERIFY(props.supportsMoving());
    QVERIFY(props.supportsWriting());
}

void tst_ZFileItemListProperties::readOnlyFolder()
{
    const QString folder = m_root + QStringLiteral("/locked");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/a.txt"), "a"));
    QVERIFY(VeskTest::writeFile(folder + QStringLiteral("/b.txt"), "b"));
    // The owner may still list and enter the folder, so the files stay readable, but entries can
    // no longer be added or removed.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const ZFileItemListProperties props(
        ZFileItemList{ZFileItem(QUrl::fromLocalFile(folder + QStringLiteral("/a.txt"))), ZFileItem(QUrl::fromLocalFile(folder + QStringLiteral("/b.txt")))});
    // Both answers are taken while the folder is locked, and the permissions are restored before
    // they are checked. A failing QVERIFY returns at once and would otherwise leave a folder that
    // m_dir cannot empty.
    const bool deleting = props.supportsDeleting();
    const bool moving = props.supportsMoving();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(props.supportsReading());
    // Permission bits do not hold back root, so the two refusals below cannot be expected there.
    if (geteuid() == 0) {
        QSKIP("the super user may write into any folder");
    }
    QVERIFY(!deleting);
    QVERIFY(!moving);
}

void tst_ZFileItemListProperties::remoteAmongLocal()
{
    QVERIFY(VeskTest::writeFile(m_root + QStringLiteral("/local.txt"), "l"));
    // The order matters: the remote item comes before the one with the missing folder, so the
    // selection is already known not to be local when that last item is reached.
    const ZFileItemListProperties props(ZFileItemList{ZFileItem(QUrl::fromLocalFile(m_root + QStringLiteral("/local.txt"))),
                                                      remoteItem(QStringLiteral("vtremote://h/remote.txt"), S_IFREG),
                                                      ZFileItem(QUrl::fromLocalFile(QStringLiteral("/nonexistent-folder/x.txt")))});
    QVERIFY(!props.isLocal());
    // Once not all local, parent folders are no longer examined: the
    // missing folder of the last item does not take deleting away.
    QVERIFY(props.supportsDeleting());
    // vtremote declares moving=false, and one such item denies moving to the whole selection.
    QVERIFY(!props.supportsMoving());

    // The last item's folder would have taken it away in a local selection.
    const ZFileItemListProperties local(ZFileItemList{ZFileItem(QUrl::fromLocalFile(m_root + QStringLiteral("/local.txt"))),
                                                      ZFileItem(QUrl::fromLocalFile(QStringLiteral("/nonexistent-folder/x.txt")))});
    QVERIFY(local.isLocal());
    QVERIFY(!local.supportsDeleting());
}

// A row holds the types of the items, then the expected common type and common group. An empty
// string means that the items do not agree.
void tst_ZFileItemListProperties::mimeTypes_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("mimeGroup");

    QTest::newRow("same") << QStringList{"text/plain", "text/plain"} << QStringLiteral("text/plain") << QStringLiteral("text");
    // The types differ but share the part before the slash, so the group is still "text".
    QTest::newRow("same group") << QStringList{"text/plain", "text/html"} << QString() << QStringLiteral("text");
    QTest::newRow("different groups") << QStringList{"text/plain", "image/png"} << QString() << QString();
    // The first two items agree on "text" and the third breaks it, so a comparison that ended
    // after two items would fail here.
    QTest::newRow("group differs later") << QStringList{"text/plain", "text/html", "image/png"} << QString() << QString();
    QTest::newRow("one") << QStringList{"image/png"} << QStringLiteral("image/png") << QStringLiteral("image");
}

void tst_ZFileItemListProperties::mimeTypes()
{
    QFETCH(QStringList, types);
    QFETCH(QString, mimeType);
    QFETCH(QString, mimeGroup);

    ZFileItemList items;
    for (int i = 0; i < types.size(); ++i) {
        // The index keeps the URLs apart: f0, f1, f2.
        items.append(remoteItem(QStringLiteral("vtremote://h/f%1").arg(i), S_IFREG, types.at(i)));
    }
    const ZFileItemListProperties props(items);
    QCOMPARE(props.mimeType(), mimeType);
    QCOMPARE(props.mimeGroup(), mimeGroup);
    QCOMPARE(props.mimeGroup(), mimeGroup); // asked again while they differ
}

void tst_ZFileItemListProperties::copiesShareTheRecord()
{
    ZFileItemListProperties a(ZFileItemList{remoteItem(QStringLiteral("vtremote://h/dir"), S_IFDIR)});
    const ZFileItemListProperties b = a;
    QVERIFY(b.isDirectory());
    // Giving a new items must not reach b, which was copied earlier: b still reports the folder it
    // was asked about before the change.
    a.setItems(ZFileItemList{remoteItem(QStringLiteral("vtremote://h/file"), S_IFREG)});
    QVERIFY(a.isFile());
    QVERIFY(b.isDirectory());
    QCOMPARE(b.items().size(), 1);
    QCOMPARE(b.items().first().url(), QUrl(QStringLiteral("vtremote://h/dir")));
}

VESK_TEST_MAIN(tst_ZFileItemListProperties)

#include "tst_zfileitemlistproperties.moc"
