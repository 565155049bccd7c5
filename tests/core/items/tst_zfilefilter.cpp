/*
 * Checks how file dialog filters are turned into text and back. Tables of texts and filters drive
 * fromFilterString() and toFilterString(); a third column of the second table tells whether
 * reading the written text gives the same filter again. The remaining tests cover filters that
 * have no text form, filters made from a MIME type, and copying and comparing.
 */
#include "vesktest.h"

#include "zfilefilter.h"

#include <QMimeDatabase>

// QTest::addColumn() and QFETCH handle only types known to Qt's meta-type system, and the list of
// filters is used as a column below.
Q_DECLARE_METATYPE(QVector<ZFileFilter>)

namespace
{
// Expected labels are looked up at run time, because the descriptions depend on the installed MIME
// database and the language. An unknown type gives an empty string.
QString comment(const QString &mimeType)
{
    return QMimeDatabase().mimeTypeForName(mimeType).comment();
}

// Shortens the table rows for filters that have file patterns and no MIME types.
ZFileFilter patterns(const QString &label, const QStringList &filePatterns)
{
    return ZFileFilter(label, filePatterns, QStringList());
}
}

class tst_ZFileFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromFilterString_data();
    void fromFilterString();
    void toFilterString_data();
    void toFilterString();
    void bothKindsOfPatterns();
    void fromMimeType();
    void valueSemantics();
};

void tst_ZFileFilter::fromFilterString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<ZFileFilter>>("filters");

    QTest::newRow("two patterns with label") << QStringLiteral("*.cpp *.h|C++ sources")
                                             << QVector<ZFileFilter>{patterns(QStringLiteral("C++ sources"), {"*.cpp", "*.h"})};
    // With no bar in the text, the pattern itself serves as the label.
    QTest::newRow("pattern alone") << QStringLiteral("*.txt") << QVector<ZFileFilter>{patterns(QStringLiteral("*.txt"), {"*.txt"})};
    // Each line is one filter. The empty line in the middle and the line feed at the end add none.
    QTest::newRow("several lines") << QStringLiteral("*.png|Images\n\n*.txt *.md|Texts\n")
                                   << QVector<ZFileFilter>{patterns(QStringLiteral("Images"), {"*.png"}),
                                                           patterns(QStringLiteral("Texts"), {"*.txt", "*.md"})};
    // The text is split at the first bar; later bars belong to the label.
    QTest::newRow("label keeps later bars") << QStringLiteral("*.a|one|two") << QVector<ZFileFilter>{patterns(QStringLiteral("one|two"), {"*.a"})};
    QTest::newRow("two blanks give an empty pattern") << QStringLiteral("*.a  *.b|Both")
                                                      << QVector<ZFileFilter>{patterns(QStringLiteral("Both"), {"*.a", "", "*.b"})};
    // The C++ literal holds one backslash before the slash. It marks the slash as part of a label,
    // so that the line is not taken for MIME types, and is removed on reading.
    QTest::newRow("escaped slash in label") << QStringLiteral("*.tar|Tar\\/Archives")
                                            << QVector<ZFileFilter>{patterns(QStringLiteral("Tar/Archives"), {"*.tar"})};
    // An unescaped slash elsewhere means MIME types; as the very first character it does not, so
    // absolute paths can be patterns.
    QTest::newRow("slash at the start is pattern form") << QStringLiteral("/etc/*.conf")
                                                        << QVector<ZFileFilter>{patterns(QStringLiteral("/etc/*.conf"), {"/etc/*.conf"})};
    // This form gives one filter per type, each labelled with its description. Unlike in the
    // pattern form, a double blank adds no empty entry.
    QTest::newRow("mime form") << QStringLiteral("text/plain  image/png")
                               << QVector<ZFileFilter>{ZFileFilter(comment(QStringLiteral("text/plain")), {}, {"text/plain"}),
                                                       ZFileFilter(comment(QStringLiteral("image/png")), {}, {"image/png"})};
    // Because of the bare slash the whole text, bar included, is read as one type name. No such
    // type exists, so the label is empty.
    QTest::newRow("unescaped slash in label reads as mime form")
        << QStringLiteral("*.tar|Tar/Archives") << QVector<ZFileFilter>{ZFileFilter(QString(), {}, {"*.tar|Tar/Archives"})};
    QTest::newRow("empty") << QString() << QVector<ZFileFilter>();
    QTest::newRow("line feeds only") << QStringLiteral("\n\n") << QVector<ZFileFilter>();
}

void tst_ZFileFilter::fromFilterString()
{
    QFETCH(QString, text);
    QFETCH(QVector<ZFileFilter>, filters);

    const QVector<ZFileFilter> got = ZFileFilter::fromFilterString(text);
    // A failed QCOMPARE leaves the function, so the loop below never indexes past the end of
    // either list.
    QCOMPARE(got.size(), filters.size());
    for (int i = 0; i < got.size(); ++i) {
        // The parts are compared one by one before the filters as wholes, so that a failure names
        // the part that differs.
        QCOMPARE(got.at(i).label(), filters.at(i).label());
        QCOMPARE(got.at(i).filePatterns(), filters.at(i).filePatterns());
        QCOMPARE(got.at(i).mimePatterns(), filters.at(i).mimePatterns());
        QVERIFY(got.at(i) == filters.at(i));
    }
}

void tst_ZFileFilter::toFilterString_data()
{
    QTest::addColumn<ZFileFilter>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("roundTrips");

    QTest::newRow("patterns and label") << patterns(QStringLiteral("C++ sources"), {"*.cpp", "*.h"}) << QStringLiteral("*.cpp *.h|C++ sources") << true;
    QTest::newRow("label equal to pattern") << patterns(QStringLiteral("*.txt"), {"*.txt"}) << QStringLiteral("*.txt") << true;
    // Reading fills in a label where the text has none, so the empty label does not come back.
    QTest::newRow("empty label") << patterns(QString(), {"*.a", "*.b"}) << QStringLiteral("*.a *.b") << false;
    QTest::newRow("slash in label is escaped") << patterns(QStringLiteral("Tar/Archives"), {"*.tar"}) << QStringLiteral("*.tar|Tar\\/Archives") << true;
    // The label is not written for MIME types, and reading gives two filters, one per type, so the
    // filter is not restored.
    QTest::newRow("mime patterns") << ZFileFilter(QStringLiteral("ignored"), {}, {"text/plain", "image/png"}) << QStringLiteral("text/plain image/png")
                                   << false;
    QTest::newRow("nothing at all") << ZFileFilter() << QString() << false;
    QTest::newRow("label only") << ZFileFilter(QStringLiteral("Label"), {}, {}) << QStringLiteral("|Label") << false;
    // Known limits of the text form, see the class documentation.
    QTest::newRow("line feed in label") << patterns(QStringLiteral("Two\nLines"), {"*.x"}) << QStringLiteral("*.x|Two\nLines") << false;
    QTest::newRow("slash in pattern") << patterns(QStringLiteral("Conf"), {"conf/*.rc"}) << QStringLiteral("conf/*.rc|Conf") << false;
}

void tst_ZFileFilter::toFilterString()
{
    QFETCH(ZFileFilter, filter);
    QFETCH(QString, text);
    QFETCH(bool, roundTrips);

    QCOMPARE(filter.toFilterString(), text);
    const QVector<ZFileFilter> back = ZFileFilter::fromFilterString(text);
    // The size is tested first, since first() must not be called on an empty list, which the row
    // "nothing at all" yields.
    QCOMPARE(back.size() == 1 && back.first() == filter, roundTrips);
}

void tst_ZFileFilter::bothKindsOfPatterns()
{
    const ZFileFilter filter(QStringLiteral("Mixed"), {"*.txt"}, {"text/plain"});
    // Has to be set before the call that warns. It also makes the test fail if the warning does
    // not come, so a change to its wording must be repeated here.
    QTest::ignoreMessage(QtWarningMsg, "ZFileFilters with both mime and file patterns cannot be converted to filter strings");
    QCOMPARE(filter.toFilterString(), QString());
    QVERIFY(!filter.isEmpty());
}

void tst_ZFileFilter::fromMimeType()
{
    QVERIFY(ZFileFilter::fromMimeType(QString()) == ZFileFilter());
    QVERIFY(ZFileFilter::fromMimeType(QString()).isEmpty());

    const ZFileFilter plain = ZFileFilter::fromMimeType(QStringLiteral("text/plain"));
    QCOMPARE(plain.label(), comment(QStringLiteral("text/plain")));
    QVERIFY(!plain.label().isEmpty());
    QVERIFY(plain.filePatterns().isEmpty());
    QCOMPARE(plain.mimePatterns(), QStringList{"text/plain"});

    // An alias is kept as written; an unknown type has no label.
    const ZFileFilter unknown = ZFileFilter::fromMimeType(QStringLiteral("application/x-no-such-type-zz"));
    QCOMPARE(unknown.label(), QString());
    QCOMPARE(unknown.mimePatterns(), QStringList{"application/x-no-such-type-zz"});
}

void tst_ZFileFilter::valueSemantics()
{
    // A label without patterns filters nothing and counts as empty; a pattern without a label does
    // not.
    const ZFileFilter labelOnly(QStringLiteral("Just a label"), {}, {});
    QVERIFY(labelOnly.isEmpty());
    QVERIFY(!ZFileFilter(QString(), {"*"}, {}).isEmpty());

    ZFileFilter a = patterns(QStringLiteral("A"), {"*.a"});
    const ZFileFilter copy = a;
    QVERIFY(copy == a);
    // Assigning to the original must leave the earlier copy as it was, whether or not the two
    // shared data until then.
    a = patterns(QStringLiteral("B"), {"*.b"});
    QCOMPARE(copy.label(), QStringLiteral("A"));
    QVERIFY(copy != a);
    // Label and file patterns are equal here, so the MIME patterns alone must make the filters
    // differ.
    QVERIFY(patterns(QStringLiteral("A"), {"*.a"}) != ZFileFilter(QStringLiteral("A"), {"*.a"}, {"text/x-a"}));
}

VESK_TEST_MAIN(tst_ZFileFilter)

#include "tst_zfilefilter.moc"
