/*
 * Checks the three ways ZStringHandler shortens a text to at most maxlen UTF-16 units, dots
 * included: csqueeze cuts the middle, lsqueeze the start and rsqueeze the end. One table holds the
 * exact results for plain text, and the other checks that a cut never leaves half a surrogate
 * pair.
 */
#include "vesktest.h"

#include "zstringhandler.h"

class tst_ZStringHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void squeeze_data();
    void squeeze();
    void neverSplitsSurrogatePairs_data();
    void neverSplitsSurrogatePairs();
};

void tst_ZStringHandler::squeeze_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxlen");
    QTest::addColumn<QString>("center");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");

    const QString ten = QStringLiteral("abcdefghij");
    QTest::newRow("shorter") << QStringLiteral("abc") << 5 << QStringLiteral("abc") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("exact length") << ten << 10 << ten << ten << ten;
    // Of 7 units the dots take 3, which leaves 4: two at each end for the centre, the last four
    // for left, the first four for right.
    QTest::newRow("odd room") << ten << 7 << QStringLiteral("ab...ij") << QStringLiteral("...ghij") << QStringLiteral("abcd...");
    // With 5 units left after the dots, the odd one goes to the head: 3 in front and 2 behind.
    QTest::newRow("even room") << ten << 8 << QStringLiteral("abc...ij") << QStringLiteral("...fghij") << QStringLiteral("abcde...");
    QTest::newRow("room for one") << ten << 4 << QStringLiteral("a...") << QStringLiteral("...j") << QStringLiteral("a...");
    // At a limit of 3 the dots would leave no room for text, so the text is cut without them. The
    // centre variant then keeps the head, like the right one.
    QTest::newRow("no room for the ellipsis") << ten << 3 << QStringLiteral("abc") << QStringLiteral("hij") << QStringLiteral("abc");
    QTest::newRow("zero") << ten << 0 << QString() << QString() << QString();
    QTest::newRow("negative") << ten << -5 << QString() << QString() << QString();
    QTest::newRow("empty") << QString() << 4 << QString() << QString() << QString();

    const QString path = QStringLiteral("/home/user/") + QString(120, QLatin1Char('x')) + QStringLiteral("/report.txt");
    // The path has 11 + 120 + 11 = 142 units. A limit of 100 leaves 97 beside the dots, split into
    // 49 and 48.
    QTest::newRow("long path to 100") << path << 100 << (path.left(49) + QStringLiteral("...") + path.right(48)) << (QStringLiteral("...") + path.right(97))
                                      << (path.left(97) + QStringLiteral("..."));
}

void tst_ZStringHandler::squeeze()
{
    QFETCH(QString, text);
    QFETCH(int, maxlen);
    QFETCH(QString, center);
    QFETCH(QString, left);
    QFETCH(QString, right);

    QCOMPARE(ZStringHandler::csqueeze(text, maxlen), center);
    QCOMPARE(ZStringHandler::lsqueeze(text, maxlen), left);
    QCOMPARE(ZStringHandler::rsqueeze(text, maxlen), right);
    // A negative limit counts as zero, so the bound must be raised to 0 before comparing.
    QVERIFY(ZStringHandler::csqueeze(text, maxlen).size() <= qMax(maxlen, 0));
}

void tst_ZStringHandler::neverSplitsSurrogatePairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxlen");

    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // one character, two UTF-16 units
    // A limit of 7 leaves two units for the head. They would be the letter a and the first half of
    // the clef.
    QTest::newRow("pair at the head cut") << (QStringLiteral("a") + clef + QStringLiteral("bcdefghijk")) << 7;
    // The mirror case: the last two units would be the second half of the clef and the letter k.
    QTest::newRow("pair at the tail cut") << (QStringLiteral("abcdefghij") + clef + QStringLiteral("k")) << 7;
    QTest::newRow("pairs only") << clef.repeated(10) << 8;
    QTest::newRow("pairs, tiny limit") << clef.repeated(10) << 3;
}

void tst_ZStringHandler::neverSplitsSurrogatePairs()
{
    QFETCH(QString, text);
    QFETCH(int, maxlen);

    for (const QString &squeezed : {ZStringHandler::csqueeze(text, maxlen), ZStringHandler::lsqueeze(text, maxlen), ZStringHandler::rsqueeze(text, maxlen)}) {
        // The result may be shorter than the limit, because avoiding half a pair can cost one
        // unit.
        QVERIFY2(squeezed.size() <= maxlen, qPrintable(squeezed));
        // A valid UTF-16 text survives a round trip through UTF-8 unchanged.
        QCOMPARE(QString::fromUtf8(squeezed.toUtf8()), squeezed);
        // A replacement character would survive the round trip above, so it needs its own check.
        QVERIFY(!squeezed.contains(QChar(QChar::ReplacementCharacter)));
    }
}

VESK_TEST_MAIN(tst_ZStringHandler)

#include "tst_zstringhandler.moc"
