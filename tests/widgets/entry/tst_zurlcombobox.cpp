/*
 * Checks how a URL combo box keeps its list: which entries survive when there are more than fit,
 * which are refused, and which are replaced, removed or shortened away. The slots that need local
 * files share one list of existing paths, which is filled once before the first of them and only
 * read afterwards. Each slot builds its own box, so no entry carries over from one to the next.
 * Results are read back both through urls(), which leaves the default entries out, and through
 * count(), which includes them.
 */
#include "vesktest.h"

#include <zurlcombobox.h>

#include <QApplication>
#include <QTemporaryDir>

class tst_ZUrlComboBox : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Paths of twelve existing files, f0 to f11, in that order; the data rows below index into it.
    QStringList m_paths;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (int i = 0; i < 12; ++i) {
            m_paths.append(m_dir.filePath(QStringLiteral("f%1").arg(i)));
            QVERIFY(VeskTest::writeFile(m_paths.last(), "x"));
        }
    }

    void setUrlsDropsSurplus_data()
    {
        QTest::addColumn<int>("defaults");
        QTest::addColumn<int>("resolving");
        // Index in m_paths of the first path expected to survive; the count column says how many
        // follow on from there.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        // The box holds ten entries unless told otherwise, so 3 defaults leave room for 7 of the
        // 12 paths: f0 to f6 stay and f7 to f11 go.
        QTest::newRow("from the bottom") << 3 << int(ZUrlComboBox::RemoveFromBottom) << 0 << 7;
        // Dropping from the top keeps the last seven instead, and 12 - 7 = 5 makes f5 the first
        // one left.
        QTest::newRow("from the top") << 3 << int(ZUrlComboBox::RemoveFromTop) << 5 << 7;
        QTest::newRow("no defaults") << 0 << int(ZUrlComboBox::RemoveFromBottom) << 0 << 10;
        // More defaults than room: nothing fits, and nothing breaks.
        QTest::newRow("defaults fill the box") << 12 << int(ZUrlComboBox::RemoveFromBottom) << 0 << 0;
    }
    void setUrlsDropsSurplus()
    {
        QFETCH(int, defaults);
        QFETCH(int, resolving);
        QFETCH(int, first);
        QFETCH(int, count);
        ZUrlComboBox box(ZUrlComboBox::Files);
        for (int i = 0; i < defaults; ++i) {
            box.addDefaultUrl(QUrl(QStringLiteral("vesktest://default/%1").arg(i)));
        }
        box.setUrls(m_paths, ZUrlComboBox::OverLoadResolving(resolving));
        QStringList expected;
        for (int i = first; i < first + count; ++i) {
            expected.append(QUrl::fromLocalFile(m_paths.at(i)).toString());
        }
        QCOMPARE(box.urls(), expected);
        QCOMPARE(box.count(), defaults + count);
    }

    void setUrlsChecksLocalPathsOnly()
    {
        ZUrlComboBox box(ZUrlComboBox::Files);
        // One entry for each rule: an existing file is kept, a missing one dropped, a remote URL
        // taken unchecked, and a repeated path listed once.
        box.setUrls({m_paths.at(0), m_dir.filePath(QStringLiteral("missing")), QStringLiteral("vesktest://host/x"), m_paths.at(0)});
        QCOMPARE(box.urls(), (QStringList{QUrl::fromLocalFile(m_paths.at(0)).toString(), "vesktest://host/x"}));
    }

    void setUrlReplacesItsOwnEntry()
    {
        ZUrlComboBox box(ZUrlComboBox::Folders);
        box.setUrls({m_dir.path()});
        box.setUrl(QUrl(QStringLiteral("vesktest://host/a")));
        // The second URL takes the row of the first, so one listed folder and one set URL make 2
        // rows and not 3.
        box.setUrl(QUrl(QStringLiteral("vesktest://host/b")));
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.currentText(), QStringLiteral("vesktest://host/b/"));
        // Folder mode shows a trailing slash; a URL that differs only by it selects the entry.
        QCOMPARE(box.itemText(0), m_dir.path() + QLatin1Char('/'));
        box.setUrl(QUrl::fromLocalFile(m_dir.path() + QLatin1Char('/')));
        QCOMPARE(box.currentIndex(), 0);
        QCOMPARE(box.count(), 2);

        ZUrlComboBox files(ZUrlComboBox::Files);
        // File mode does the reverse of folder mode and takes the trailing slash off.
        files.setUrl(QUrl(QStringLiteral("vesktest://host/dir/")));
        QCOMPARE(files.currentText(), QStringLiteral("vesktest://host/dir"));
    }

    // Removing the entry that setUrl() added must not make the next
    // setUrl() drop some other entry in its place.
    void removingTheSetUrlEntryKeepsTheOthers()
    {
        ZUrlComboBox box(ZUrlComboBox::Files);
        box.setUrls({m_paths.at(0), m_paths.at(1)});
        const QUrl added(QStringLiteral("vesktest://host/added"));
        box.setUrl(added);
        box.removeUrl(added);
        // If the box still remembered the removed row, this call would take out one of the two
        // listed paths, and urls() would come back one short.
        box.setUrl(QUrl(QStringLiteral("vesktest://host/next")));
        QCOMPARE(box.urls(), (QStringList{QUrl::fromLocalFile(m_paths.at(0)).toString(), QUrl::fromLocalFile(m_paths.at(1)).toString(),
                                          "vesktest://host/next"}));
        // An empty box too.
        ZUrlComboBox empty(ZUrlComboBox::Files);
        empty.setUrl(added);
        empty.removeUrl(added);
        empty.setUrl(QUrl(QStringLiteral("vesktest://host/next")));
        QCOMPARE(empty.urls(), QStringList{"vesktest://host/next"});
    }

    void removeUrlKeepsDefaultsUnlessAsked()
    {
        ZUrlComboBox box(ZUrlComboBox::Files);
        const QUrl url(QStringLiteral("vesktest://host/x"));
        box.addDefaultUrl(url, QStringLiteral("Default"));
        box.setUrls({QStringLiteral("vesktest://host/x/")});
        // With false the default entry stays although its URL matches; the trailing slash given to
        // setUrls() makes no difference to the match.
        box.removeUrl(url, false);
        QCOMPARE(box.count(), 1);
        QCOMPARE(box.itemText(0), QStringLiteral("Default"));
        box.removeUrl(url, true);
        QCOMPARE(box.count(), 0);
    }

    void setMaxItemsShortens()
    {
        ZUrlComboBox box(ZUrlComboBox::Files);
        box.setUrls(m_paths.mid(0, 5));
        box.setCurrentIndex(4);
        // Rows 3 and 4 go, and with them the current one; the selection has to land on row 2, the
        // last that is left.
        box.setMaxItems(3);
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.currentIndex(), 2);
        QCOMPARE(box.maxItems(), 3);
    }
};

VESK_TEST_MAIN_IMPL(tst_ZUrlComboBox, QApplication)

#include "tst_zurlcombobox.moc"
