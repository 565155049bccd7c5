/*
 * Checks that the label cuts a path too long for it in the middle, keeps the whole text at hand,
 * and takes markup as plain characters.
 */
#include "vesktest.h"
#include "zsqueezedtextlabel.h"

#include <QApplication>

class tst_ZSqueezedTextLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void longTextIsElidedInTheMiddle();
    void markupStaysText();
};

void tst_ZSqueezedTextLabel::longTextIsElidedInTheMiddle()
{
    const QString path = QStringLiteral("/home/user/a/very/long/folder/name/that/does/not/fit/report-final.txt");
    ZSqueezedTextLabel label(path);
    // A third of the text's own width cannot hold it: a path 600 pixels wide gets a label of 200.
    label.resize(label.fontMetrics().horizontalAdvance(path) / 3, 30);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));

    QVERIFY(label.isSqueezed());
    QCOMPARE(label.fullText(), path);
    QVERIFY(label.text() != path);
    // Both ends surviving shows that the cut fell between them.
    QVERIFY(label.text().startsWith(QLatin1Char('/')));
    QVERIFY(label.text().endsWith(QStringLiteral(".txt")));
    QCOMPARE(label.toolTip(), path);

    // Wide enough again: all of it shows and the tool tip goes.
    label.resize(label.sizeHint().width() + 20, 30);
    QVERIFY(!label.isSqueezed());
    QCOMPARE(label.text(), path);
    QVERIFY(label.toolTip().isEmpty());
}

void tst_ZSqueezedTextLabel::markupStaysText()
{
    ZSqueezedTextLabel label(QStringLiteral("<b>x</b>"));
    QCOMPARE(label.textFormat(), Qt::PlainText);
    // The constructor's text only has its format checked; text set later must also come back with
    // its tags.
    label.setText(QStringLiteral("<i>y</i>"));
    QCOMPARE(label.fullText(), QStringLiteral("<i>y</i>"));
}

VESK_TEST_MAIN_IMPL(tst_ZSqueezedTextLabel, QApplication)

#include "tst_zsqueezedtextlabel.moc"
