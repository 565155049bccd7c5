/*
 * Runs completion objects through Qt Test and compares the matches, return values and signals they
 * give. Qt Test calls the private slots in turn, and each builds its own completion object, so no
 * items, mode or order carry over between tests. matchesInOrder is the exception in shape: it runs
 * once per row of its data function. Within a test the steps do build on each other, since signal
 * spies keep counting and later queries follow earlier ones on purpose.
 */
#include "vesktest.h"

#include <zcompletion.h>
#include <zcompletionmatches.h>

#include <QSignalSpy>

// Completion objects work without any widget or GUI application.
class tst_ZCompletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesInOrder_data()
    {
        // The column names and types must agree with the QFETCH lines in matchesInOrder, or the
        // fetch fails at run time. The order travels as an int and is cast back there.
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");

        const QStringList items{QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("alps"), QStringLiteral("alpha")};
        // "Alpha" drops out for its capital; "alps" and "alpha" then swap, because h sorts before
        // s.
        QTest::newRow("sorted, case-sensitive") << int(ZCompletion::Sorted) << false << items << "al" << QStringList{"alpha", "alps"};
        // "Alpha" and "alpha" both stay: ignoring case widens the match but does not merge items
        // that differ in case.
        QTest::newRow("insertion, ignoring case") << int(ZCompletion::Insertion) << true << items << "al" << QStringList{"Alpha", "alps", "alpha"};
        QTest::newRow("nothing matches") << int(ZCompletion::Sorted) << true << items << "x" << QStringList();
        QTest::newRow("empty text matches all") << int(ZCompletion::Insertion) << false << items << "" << items;
        // The number after the colon is the weight and is cut from the results, so 5, 3, 1 gives
        // onerous, once, one.
        QTest::newRow("weighted, heaviest first") << int(ZCompletion::Weighted) << false
                                                  << QStringList{"one:1", "onerous:5", "once:3"} << "on"
                                                  << QStringList{"onerous", "once", "one"};
    }
    void matchesInOrder()
    {
        QFETCH(int, order);
        QFETCH(bool, ignoreCase);
        QFETCH(QStringList, items);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        ZCompletion completion;
        completion.setOrder(ZCompletion::CompOrder(order));
        completion.setIgnoreCase(ignoreCase);
        completion.setItems(items);
        const QString match = completion.makeCompletion(typed);
        QCOMPARE(completion.allMatches(), expected);
        // The returned match is the first of the ordered list. value(0) gives an empty string for
        // the row without matches, where at(0) would be out of range.
        QCOMPARE(match, expected.value(0));
    }

    void signalsPerMode()
    {
        ZCompletion completion;
        completion.setItems({QStringLiteral("folder/"), QStringLiteral("forest"), QStringLiteral("fork")});
        // The spies count across all the modes below, so an unchanged count means that the last
        // call emitted nothing.
        QSignalSpy match(&completion, &ZCompletion::match);
        QSignalSpy matches(&completion, &ZCompletion::matches);
        QSignalSpy multiple(&completion, &ZCompletion::multipleMatches);

        completion.setCompletionMode(ZCompletion::CompletionShell);
        // Shell mode returns the longest common start: folder/, forest and fork share "fo". With
        // "fore" only forest is left, so it is completed whole and multipleMatches stays at 1.
        QCOMPARE(completion.makeCompletion(QStringLiteral("f")), QStringLiteral("fo"));
        QCOMPARE(multiple.count(), 1);
        QCOMPARE(matches.count(), 0);
        QCOMPARE(completion.makeCompletion(QStringLiteral("fore")), QStringLiteral("forest"));
        QCOMPARE(multiple.count(), 1);

        completion.setCompletionMode(ZCompletion::CompletionPopup);
        completion.makeCompletion(QStringLiteral("for"));
        // This is the first emission of matches, as the shell calls made none. The list holds both
        // candidates, while match carries just the first.
        QCOMPARE(matches.count(), 1);
        QCOMPARE(matches.last().at(0).toStringList(), (QStringList{"forest", "fork"}));
        QCOMPARE(match.last().at(0).toString(), QStringLiteral("forest"));

        completion.setCompletionMode(ZCompletion::CompletionNone);
        QVERIFY(completion.makeCompletion(QStringLiteral("f")).isEmpty());
    }

    void autoSuggestCanBeOff()
    {
        ZCompletion completion;
        completion.setItems({QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")});
        completion.setCompletionMode(ZCompletion::CompletionPopupAuto);
        QSignalSpy matches(&completion, &ZCompletion::matches);
        completion.setShouldAutoSuggest(false);
        // The empty return value is what keeps a proposal out of the text; the matches signal goes
        // out regardless.
        QVERIFY(completion.makeCompletion(QStringLiteral("/tmp/")).isEmpty());
        // The list is still made; only the inline proposal goes.
        QCOMPARE(matches.last().at(0).toStringList().size(), 2);
        completion.setShouldAutoSuggest(true);
        QCOMPARE(completion.makeCompletion(QStringLiteral("/tmp/")), QStringLiteral("/tmp/a"));
    }

    // Typing on narrows the last matches; items changed in between must
    // still count.
    void narrowingSeesChangedItems()
    {
        ZCompletion completion;
        completion.setItems({QStringLiteral("abc"), QStringLiteral("abd")});
        // This query comes first so that "ab" below extends it. Narrowing the old result of two
        // without looking at the items again would miss "abx".
        QCOMPARE(completion.allMatches(QStringLiteral("a")).size(), 2);
        completion.addItem(QStringLiteral("abx"));
        QCOMPARE(completion.allMatches(QStringLiteral("ab")), (QStringList{"abc", "abd", "abx"}));
        completion.removeItem(QStringLiteral("abc"));
        // "abc" was in the previous result for "ab", so a stale list would still offer it after
        // the removal.
        QCOMPARE(completion.allMatches(QStringLiteral("abc")), QStringList());
        completion.setIgnoreCase(true);
        completion.addItem(QStringLiteral("ABZ"));
        // The match comes back in its stored spelling, "ABZ", not as typed.
        QCOMPARE(completion.allMatches(QStringLiteral("abz")), QStringList{"ABZ"});
    }

    void sorterAndDuplicates()
    {
        ZCompletion completion;
        completion.setOrder(ZCompletion::Sorted);
        completion.setItems({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // The second "b" is dropped and the first keeps its place. items() stays in insertion
        // order even under Sorted; sorting applies to the matches.
        QCOMPARE(completion.items(), (QStringList{"b", "a", "c"}));
        // The sorter reorders the list it is given in place. Passing nullptr later brings back the
        // ascending order, and the same empty query must then give a new result, not the one from
        // before.
        completion.setSorterFunction([](QStringList &list) {
            std::sort(list.begin(), list.end(), std::greater<QString>());
        });
        QCOMPARE(completion.allMatches(QString()), (QStringList{"c", "b", "a"}));
        completion.setSorterFunction(nullptr);
        QCOMPARE(completion.allMatches(QString()), (QStringList{"a", "b", "c"}));
    }

    void weightsGrowWithUse()
    {
        ZCompletion completion;
        completion.setOrder(ZCompletion::Weighted);
        completion.addItem(QStringLiteral("ssh"));
        completion.addItem(QStringLiteral("scp"));
        completion.addItem(QStringLiteral("scp"));
        QCOMPARE(completion.allMatches(QStringLiteral("s")), (QStringList{"scp", "ssh"}));
        // Adding "scp" twice raises its weight to 2 instead of storing it twice. In weighted order
        // items() writes the weights out, in insertion order, while allMatches leaves them off.
        QCOMPARE(completion.items(), (QStringList{"ssh:1", "scp:2"}));
        const ZCompletionMatches weighted = completion.allWeightedMatches(QStringLiteral("s"));
        QCOMPARE(weighted.list(), (QStringList{"scp", "ssh"}));
        // A text whose last colon is followed by no number keeps its colon.
        completion.setItems({QStringLiteral("http://x"), QStringLiteral("a:b:2")});
        QCOMPARE(completion.allMatches(QString()), (QStringList{"a:b", "http://x"}));
    }
};

VESK_TEST_MAIN(tst_ZCompletion)

#include "tst_zcompletion.moc"
