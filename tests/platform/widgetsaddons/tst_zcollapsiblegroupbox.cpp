/*
 * Puts a ZCollapsibleGroupBox into a shown window and checks that folding and unfolding it hides
 * and shows its children. The first test toggles it by mouse and keyboard and counts the change
 * signal; the second calls expand() and collapse() and follows three check boxes with different
 * histories. Each window lives on the stack and deletes the group and its boxes as its children.
 * Where visibility may settle only after events are processed it is polled with QTRY_VERIFY, while
 * the expanded state is checked at once.
 */
#include "vesktest.h"
#include "zcollapsiblegroupbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QVBoxLayout>

class tst_ZCollapsibleGroupBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clickAndSpaceToggle();
    void childrenHiddenByTheApplicationStayHidden();
};

void tst_ZCollapsibleGroupBox::clickAndSpaceToggle()
{
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    auto *group = new ZCollapsibleGroupBox(&window);
    group->setTitle(QStringLiteral("Terminal options"));
    outer->addWidget(group);
    auto *inner = new QVBoxLayout(group);
    auto *option = new QCheckBox(QStringLiteral("Run in terminal"), group);
    inner->addWidget(option);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy changed(group, &ZCollapsibleGroupBox::expandedChanged);
    QVERIFY(!group->isExpanded());
    QTRY_VERIFY(!option->isVisible());
    // Taken after the option has disappeared, so that it is the folded height and not one from
    // before the layout settled.
    const int collapsedHeight = group->height();

    // The point lies close to the top edge, so the click lands on the group and not on the option.
    QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    QVERIFY(group->isExpanded());
    QTRY_VERIFY(option->isVisible());
    QTRY_VERIFY(group->height() > collapsedHeight);
    QCOMPARE(changed.count(), 1);

    group->setFocus();
    QTest::keyClick(group, Qt::Key_Space);
    QVERIFY(!group->isExpanded());
    QTRY_VERIFY(!option->isVisible());
    QCOMPARE(changed.count(), 2);

    // Setting the state it has changes nothing.
    group->setExpanded(false);
    QCOMPARE(changed.count(), 2);
}

void tst_ZCollapsibleGroupBox::childrenHiddenByTheApplicationStayHidden()
{
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    auto *group = new ZCollapsibleGroupBox(&window);
    outer->addWidget(group);
    auto *inner = new QVBoxLayout(group);
    auto *shown = new QCheckBox(QStringLiteral("shown"), group);
    auto *hiddenByApp = new QCheckBox(QStringLiteral("hidden by the application"), group);
    inner->addWidget(shown);
    inner->addWidget(hiddenByApp);
    // Hidden before the window is shown, so the group has to keep this apart from the hiding it
    // does itself.
    hiddenByApp->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!shown->isVisible());

    // Added while collapsed: folded too, shown when the group opens.
    auto *late = new QCheckBox(QStringLiteral("added later"), group);
    // Qt normally shows a widget that is added to the layout of a visible parent, so the group has
    // to fold it.
    inner->addWidget(late);
    QTRY_VERIFY(late->isHidden());

    group->expand();
    QTRY_VERIFY(shown->isVisible());
    QVERIFY(late->isVisible());
    QVERIFY(!hiddenByApp->isVisible());

    // A second round, as the group could lose track of who hid the box once it has folded
    // everything itself.
    group->collapse();
    QTRY_VERIFY(!shown->isVisible());
    group->expand();
    QTRY_VERIFY(shown->isVisible());
    QVERIFY(!hiddenByApp->isVisible());

    // Shown by the application later: it takes part like the others.
    hiddenByApp->show();
    group->collapse();
    QTRY_VERIFY(!hiddenByApp->isVisible());
    group->expand();
    QTRY_VERIFY(hiddenByApp->isVisible());
}

// Widgets need a QApplication, so the application class is named here.
VESK_TEST_MAIN_IMPL(tst_ZCollapsibleGroupBox, QApplication)

#include "tst_zcollapsiblegroupbox.moc"
