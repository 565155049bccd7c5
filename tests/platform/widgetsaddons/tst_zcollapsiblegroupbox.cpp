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
    const int collapsedHeight = group->height();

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

VESK_TEST_MAIN_IMPL(tst_ZCollapsibleGroupBox, QApplication)

#include "tst_zcollapsiblegroupbox.moc"
