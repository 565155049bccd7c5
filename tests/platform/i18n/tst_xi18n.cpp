// Marked-up messages: their arguments are data and come out exactly as
// given, whatever markup or entities they hold.

#include "zlocalizedstring.h"

#include <QtTest>

// Separates the two sources of text in a marked-up message: tags and entities in the message
// itself are interpreted, while the same characters in an argument are left alone.
class tst_XI18n : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void argumentsShowExactly_data();
    void argumentsShowExactly();
    void markupOfTheMessageIsRemoved();
};

void tst_XI18n::argumentsShowExactly_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("report.txt");
    QTest::newRow("line-break tag") << QStringLiteral("a<nl/>b");
    QTest::newRow("bold tag") << QStringLiteral("<b>x</b>");
    QTest::newRow("filename tag") << QStringLiteral("<filename>y</filename>");
    QTest::newRow("entities") << QStringLiteral("Tom &amp; Jerry &lt;1&gt;");
    // Shows any decoding of the argument at once: one pass would turn it into &lt; and a second
    // one into a bare angle bracket.
    QTest::newRow("escaped entity") << QStringLiteral("&amp;lt;");
    QTest::newRow("bare ampersand") << QStringLiteral("a & b");
    // If arguments were filled in one after the other, the %2 inside this name would be replaced
    // by the next argument.
    QTest::newRow("placeholder") << QStringLiteral("%2 and %1");
}

void tst_XI18n::argumentsShowExactly()
{
    QFETCH(QString, name);
    QCOMPARE(xi18n("Cannot open <filename>%1</filename>", name), QStringLiteral("Cannot open ") + name);
    QCOMPARE(xi18nc("@info", "<b>%1</b> and <filename>%2</filename>", name, QStringLiteral("z")), name + QStringLiteral(" and z"));
    // The number 3 picks the plural form and fills %1, so the name becomes %2.
    QCOMPARE(xi18ncp("@info", "Move %1 item named %2?", "Move %1 items named %2?", 3, name), QStringLiteral("Move 3 items named ") + name + QLatin1Char('?'));
}

void tst_XI18n::markupOfTheMessageIsRemoved()
{
    // Each nl tag becomes one newline, so two in a row leave an empty line. The filename and
    // emphasis tags disappear and only their content stays.
    QCOMPARE(xi18nc("@info",
                    "Delete this item?<nl/><filename>%1</filename><nl/><nl/><emphasis strong='true'>This action cannot be undone.</emphasis>",
                    QStringLiteral("a.txt")),
             QStringLiteral("Delete this item?\na.txt\n\nThis action cannot be undone."));
    // Entities written in the message are decoded once, and the resulting <here> must stay as text
    // instead of being taken for a tag and removed.
    QCOMPARE(xi18n("Fish &amp; chips &lt;here&gt;"), QStringLiteral("Fish & chips <here>"));
}

QTEST_GUILESS_MAIN(tst_XI18n)

#include "tst_xi18n.moc"
