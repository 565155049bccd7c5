/*
 * Builds a small set of desktop entries and checks the application tree made from them at three
 * levels: the model itself, the filter proxy above it and the view that reports clicks and keys.
 * The fixture is set up once and shared, while each test creates its own model, so none depends on
 * another's state. Trees are compared as flat lists of paths, which checks contents, nesting and
 * order in one step. The names are chosen for their edge cases: equal apart from case, hidden,
 * without a category, or full of pattern characters.
 */
#include "applicationfixture.h"
#include "qtreeviewproxyfilter_p.h"
#include "zapplicationmodel_p.h"
#include "zapplicationview_p.h"

#include <zservicegroup.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>

#include <memory>

// Every row of a tree as "Group/Application", depth first.
static QStringList dump(const QAbstractItemModel *model, const QModelIndex &parent = QModelIndex(), const QString &prefix = QString())
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QString path = prefix + index.data().toString();
        rows << path;
        // The path so far becomes the prefix of the children, so "Utilities" is followed at once
        // by "Utilities/Alpha" and the others below it.
        rows << dump(model, index, path + QLatin1Char('/'));
    }
    return rows;
}

// Returns the first match, depth first, or an invalid index. The comparison respects case, so
// "Alpha" and "alpha" are different rows here although the model sorts them as equal.
static QModelIndex find(const QAbstractItemModel *model, const QString &text, const QModelIndex &parent = QModelIndex())
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString() == text) {
            return index;
        }
        const QModelIndex below = find(model, text, index);
        if (below.isValid()) {
            return below;
        }
    }
    return QModelIndex();
}

class tst_ZApplicationModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before the first model, which reads the entries the fixture provides.
        m_fixture.reset(new ApplicationFixture);
        ApplicationFixture &f = *m_fixture;
        f.addApplication("editor", "Text Editor", "editor %F", "GenericName=Plain Text Editor\nIcon=accessories-text-editor\nCategories=Utility;TextEditor;\n");
        f.addApplication("zeta", "zeta", "zeta", "GenericName=zeta\nCategories=Utility;\n");
        // These two names are equal when case is ignored, so sorting by text cannot decide between
        // them. tree() therefore works out their order instead of writing it down.
        f.addApplication("a-alpha", "Alpha", "alpha-one", "Categories=Utility;\n");
        f.addApplication("b-alpha", "alpha", "alpha-two", "Categories=Utility;\n");
        f.addApplication("ide", "C++ IDE", "ide %U", "Categories=Development;IDE;\n");
        // Hidden, but its group still appears because the IDE above is in it too. The hidden game
        // below has no such neighbour.
        f.addApplication("hiddentool", "Hidden Tool", "hiddentool", "NoDisplay=true\nCategories=Development;\n");
        // The only game is hidden, so there is no games group at all.
        f.addApplication("hiddengame", "Hidden Game", "hiddengame", "NoDisplay=true\nCategories=Game;\n");
        // Without categories, this entry and the next belong to no group and appear at the top
        // level.
        f.addApplication("rootapp", "Root App", "rootapp %u");
        f.addApplication("beta", "beta", "beta");
        // Broken entries are no applications at all.
        VeskTest::writeFile(f.systemApplications() + QStringLiteral("/noexec.desktop"), "[Desktop Entry]\nType=Application\nName=No Exec\nCategories=Office;\n");
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end. It is 2 bytes, then 9 for "[Desktop" and its newline, then 13 for the name
        // line: 24.
        VeskTest::writeFile(f.systemApplications() + QStringLiteral("/garbage.desktop"), QByteArray("\x00\xff[Desktop\nName=Garbage\n", 24));
    }
    void cleanupTestCase()
    {
        m_fixture.reset();
    }

    void tree()
    {
        ZApplicationModel model;
        // Checks the model's structure now and at each change it signals, and reports a violation
        // as a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Groups first, then applications; each by text ignoring case. The
        // two "alpha" keep the registry's order.
        QStringList alphas;
        const ZRegicacheEntry::List entries = ZServiceGroup::group(QStringLiteral("Utility/"))->entries(false);
        for (const ZRegicacheEntry::Ptr &entry : entries) {
            if (entry->name().compare(QLatin1String("alpha"), Qt::CaseInsensitive) == 0) {
                alphas << QStringLiteral("Utilities/") + entry->name();
            }
        }
        // Guards the expected list: if the group were not found, the list would be too short and
        // the later comparison would fail for a misleading reason.
        QCOMPARE(alphas.count(), 2);
        // "beta" before "Root App" shows that case is ignored, since capitals would otherwise sort
        // first. The list is complete, so it also proves that the hidden and broken entries and
        // the games group are absent.
        const QStringList expected = QStringList{"Development", "Development/C++ IDE", "Utilities"} + alphas
            + QStringList{"Utilities/Text Editor", "Utilities/zeta", "beta", "Root App"};
        QCOMPARE(dump(&model), expected);

        // Asked after dump() has walked the tree, so the group has been read by now.
        QVERIFY(!model.canFetchMore(model.index(0, 0)));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Known Applications"));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.index(0, 1).isValid());
        QVERIFY(!model.index(model.rowCount(), 0).isValid());
    }

    void items()
    {
        ZApplicationModel model;
        const QModelIndex utilities = find(&model, QStringLiteral("Utilities"));
        QVERIFY(model.isGroupAt(utilities));
        QVERIFY(model.hasChildren(utilities));
        // For a group the path is its name in the registry, with the slash at the end, and not its
        // caption. The command is empty, which lets receivers tell it from an application.
        QCOMPARE(model.entryPathAt(utilities), QStringLiteral("Utility/"));
        QCOMPARE(model.execAt(utilities), QString());
        QVERIFY(!model.parent(utilities).isValid());

        const QModelIndex editor = find(&model, QStringLiteral("Text Editor"));
        QVERIFY(!model.isGroupAt(editor));
        QVERIFY(!model.hasChildren(editor));
        QCOMPARE(model.parent(editor), utilities);
        QCOMPARE(model.entryPathAt(editor), m_fixture->systemApplications() + QStringLiteral("/editor.desktop"));
        QCOMPARE(model.execAt(editor), QStringLiteral("editor %F"));
        QCOMPARE(editor.data(Qt::ToolTipRole).toString(), QStringLiteral("Plain Text Editor"));
        QVERIFY(editor.data(Qt::DecorationRole).isValid());

        // A generic name equal to the name says nothing more.
        const QModelIndex zeta = find(&model, QStringLiteral("zeta"));
        QVERIFY(!zeta.data(Qt::ToolTipRole).isValid());
        // Its desktop entry names no icon, so there is no decoration either.
        QVERIFY(!zeta.data(Qt::DecorationRole).isValid());

        // The invalid index stands for the root: it has children, but no path or command, and it
        // does not count as a group.
        QCOMPARE(model.entryPathAt(QModelIndex()), QString());
        QCOMPARE(model.execAt(QModelIndex()), QString());
        QVERIFY(!model.isGroupAt(QModelIndex()));
        QVERIFY(model.hasChildren(QModelIndex()));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("part of a word") << "ed" << QStringList{"Utilities", "Utilities/Text Editor"};
        // The filter is one piece of text, space included, and is found inside "Text Editor"; the
        // words are not searched separately.
        QTest::newRow("two words") << "text ed" << QStringList{"Utilities", "Utilities/Text Editor"};
        QTest::newRow("case") << "TEXT EDITOR" << QStringList{"Utilities", "Utilities/Text Editor"};
        QTest::newRow("no pattern") << "c++" << QStringList{"Development", "Development/C++ IDE"};
        // As a pattern this would match "C++", so an empty result proves that the dots are taken
        // literally.
        QTest::newRow("dot is a dot") << "c.." << QStringList();
        // "Utilities" has no "a" itself and stays only as the parent of three matches. "Text
        // Editor" has none either and disappears from the same group.
        QTest::newRow("top level and group") << "a" << QStringList{"Utilities", "Utilities/Alpha", "Utilities/alpha", "Utilities/zeta", "beta", "Root App"};
        // A group's own caption is not enough to keep it, because only matching applications
        // count.
        QTest::newRow("group caption alone") << "Utilities" << QStringList();
        QTest::newRow("nothing") << "xyz" << QStringList();
    }
    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, rows);
        ZApplicationModel model;
        QTreeViewProxyFilter proxy;
        proxy.setSourceModel(&model);
        // Without this a group that does not match would be dropped together with the matching
        // applications inside it.
        proxy.setRecursiveFilteringEnabled(true);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(dump(&proxy).count(), dump(&model).count());

        proxy.setFilterFixedString(filter);
        QCOMPARE(dump(&proxy), rows);
        proxy.setFilterFixedString(QString());
        // Clearing the filter must bring back every row in the model's order, not just the right
        // number of rows.
        QCOMPARE(dump(&proxy), dump(&model));
    }

    void view()
    {
        auto *model = new ZApplicationModel;
        // The model is the proxy's parent, so deleting the model at the end is enough to free
        // both.
        auto *proxy = new QTreeViewProxyFilter(model);
        proxy->setSourceModel(model);
        proxy->setRecursiveFilteringEnabled(true);
        ZApplicationView view;
        view.setModels(model, proxy);
        QVERIFY(view.isHeaderHidden());
        QSignalSpy selected(&view, &ZApplicationView::selected);
        QSignalSpy highlighted(&view, &ZApplicationView::highlighted);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // A group that becomes current opens and names no application.
        const QModelIndex utilities = find(proxy, QStringLiteral("Utilities"));
        QVERIFY(!view.isExpanded(utilities));
        // Sent to the viewport because visualRect() is in its coordinates.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(utilities).center());
        QVERIFY(view.isExpanded(utilities));
        QVERIFY(view.currentIsGroup());
        QCOMPARE(highlighted.count(), 0);
        QCOMPARE(selected.count(), 1);
        // Taking the signal out empties the spy, so each count further down starts from zero
        // again.
        QCOMPARE(selected.takeFirst(), (QVariantList{QStringLiteral("Utility/"), QString()}));

        // Can be clicked only because the click before opened the group; inside a closed group its
        // visualRect() would be empty.
        const QModelIndex editor = find(proxy, QStringLiteral("Text Editor"));
        const QString editorPath = m_fixture->systemApplications() + QStringLiteral("/editor.desktop");
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(editor).center());
        QVERIFY(!view.currentIsGroup());
        QCOMPARE(highlighted.count(), 1);
        QCOMPARE(highlighted.takeFirst(), (QVariantList{editorPath, QStringLiteral("editor %F")}));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.takeFirst(), (QVariantList{editorPath, QStringLiteral("editor %F")}));

        // The row after "Text Editor" is "zeta", so moving with the keyboard must report the
        // application just as a click does.
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(highlighted.count(), 1);
        QCOMPARE(highlighted.takeFirst().at(1).toString(), QStringLiteral("zeta"));

        // New models: the old selection model reports nothing any more.
        auto *otherProxy = new QTreeViewProxyFilter(model);
        otherProxy->setSourceModel(model);
        otherProxy->setRecursiveFilteringEnabled(true);
        view.setModels(model, otherProxy);
        // Drops what the key press and the change of models reported, so that only the selection
        // below is counted.
        selected.clear();
        // Goes through the selection model and not the mouse, and changes the selection without
        // the current index. The single signal shows that the new selection model is connected
        // exactly once.
        view.selectionModel()->select(otherProxy->index(0, 0), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.takeFirst().at(0).toString(), QStringLiteral("Development/"));

        // Without an application model the view only shows.
        view.setModels(nullptr, proxy);
        QVERIFY(!view.currentIsGroup());
        view.setCurrentIndex(proxy->index(0, 0));
        QCOMPARE(highlighted.count(), 0);
        // Frees both proxies too, as its children. The view does not own its models and is still
        // alive here; it lets go of a model that is destroyed.
        delete model;
    }

private:
    std::unique_ptr<ApplicationFixture> m_fixture;
};

VESK_TEST_MAIN_IMPL(tst_ZApplicationModel, QApplication)

#include "tst_zapplicationmodel.moc"
