/*
 * Drives line edits and combo boxes with simulated keys and checks how completion shows up in
 * their text, selection, popup and signals. Each test fills a completion object, picks a mode
 * where it matters, then types and reads the widget back. LateCompletion splits the usual single
 * step in two, so that a test can decide when the matches turn up after the typing.
 */
#include "vesktest.h"

#include <zcombobox.h>
#include <zcompletion.h>
#include <zhistorycombobox.h>
#include <zlineedit.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>

// A completion whose matches arrive later, as a folder being listed does.
class LateCompletion : public ZCompletion
{
public:
    // Only remembers the text and reports no match, so typing into the edit shows nothing until
    // arrive is called.
    QString makeCompletion(const QString &text) override
    {
        typed = text;
        return QString();
    }
    void arrive(const QStringList &items)
    {
        // The items must be in place before the lookup. The qualified call reaches the base class;
        // a plain makeCompletion would land in the override above and merely store the text again.
        setItems(items);
        ZCompletion::makeCompletion(typed);
    }
    QString typed;
};

class tst_ZLineEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inlineProposalIsSelected()
    {
        ZLineEdit edit;
        edit.completionObject()->setItems({QStringLiteral("document"), QStringLiteral("download")});
        edit.setCompletionMode(ZCompletion::CompletionAuto);
        edit.show();
        // The keys go in one by one, and each replaces the selected rest of the proposal before
        // it. After "doc" only "document" fits, so "ument" is selected.
        QTest::keyClicks(&edit, QStringLiteral("doc"));
        QCOMPARE(edit.text(), QStringLiteral("document"));
        QCOMPARE(edit.selectedText(), QStringLiteral("ument"));
        // Deleting the proposal must not bring it straight back.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), QStringLiteral("doc"));
        // Typing over the selection goes on from what was typed.
        QTest::keyClicks(&edit, QStringLiteral("w"));
        // No item starts with "docw", so nothing is appended.
        QCOMPARE(edit.text(), QStringLiteral("docw"));
    }

    void popupShowsLateMatches()
    {
        QWidget window;
        auto *edit = new ZLineEdit(&window);
        // The completion lives on the stack and the edit must not delete it. Being declared after
        // the window, it is destroyed first, while the edit still exists.
        LateCompletion completion;
        edit->setCompletionObject(&completion);
        edit->setCompletionMode(ZCompletion::CompletionPopup);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClicks(edit, QStringLiteral("/t"));
        // The box may not have been created yet, so either no box or a hidden one will do.
        QVERIFY(!edit->completionBox() || !edit->completionBox()->isVisible());
        completion.arrive({QStringLiteral("/tmp/"), QStringLiteral("/tools/"), QStringLiteral("/var/")});
        QVERIFY(edit->completionBox());
        QTRY_VERIFY(edit->completionBox()->isVisible());
        // The last text asked for was "/t", which fits /tmp/ and /tools/ but not /var/, hence two
        // rows.
        QCOMPARE(edit->completionBox()->model()->rowCount(), 2);
        QCOMPARE(edit->completionBox()->model()->index(1, 0).data().toString(), QStringLiteral("/tools/"));
        // A late match for text the user has since replaced is not forced in.
        edit->setCompletionMode(ZCompletion::CompletionAuto);
        edit->setText(QStringLiteral("/v"));
        completion.arrive({QStringLiteral("/tmp/")});
        QCOMPARE(edit->text(), QStringLiteral("/v"));
    }

    void shellModeCompletesOnTab()
    {
        ZLineEdit edit;
        edit.completionObject()->setItems({QStringLiteral("makefile"), QStringLiteral("makeinfo")});
        edit.setCompletionMode(ZCompletion::CompletionShell);
        edit.show();
        QTest::keyClicks(&edit, QStringLiteral("ma"));
        // Shell mode leaves typed text alone until Tab. The first Tab fills in "make", the common
        // start of both items; the added "f" then leaves makefile as the single match.
        QCOMPARE(edit.text(), QStringLiteral("ma"));
        QTest::keyClick(&edit, Qt::Key_Tab);
        QCOMPARE(edit.text(), QStringLiteral("make"));
        QTest::keyClicks(&edit, QStringLiteral("f"));
        QTest::keyClick(&edit, Qt::Key_Tab);
        QCOMPARE(edit.text(), QStringLiteral("makefile"));
    }

    void returnCarriesText()
    {
        ZLineEdit edit;
        edit.setTrapReturnKey(true);
        QSignalSpy spy(&edit, &ZLineEdit::returnKeyPressed);
        edit.setText(QStringLiteral("hello"));
        // The event is built by hand because its accepted flag has to be read afterwards.
        // sendEvent delivers it at once, so the spy can be checked without waiting.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&edit, &press);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(0).toString(), QStringLiteral("hello"));
        QVERIFY(press.isAccepted());
    }

    void comboBoxCompletion()
    {
        ZComboBox combo(true);
        QVERIFY(combo.zLineEdit());
        ZCompletion *completion = combo.completionObject();
        // A second call must hand back the same object, and the inner line edit must share it. The
        // false argument asks for the object without creating one, which the last check of this
        // test relies on.
        QCOMPARE(combo.completionObject(), completion);
        QCOMPARE(combo.zLineEdit()->completionObject(false), completion);
        // returnPressed is overloaded, with and without the text, so each spy has to name its
        // signature. One Return key emits both.
        QSignalSpy withText(&combo, QOverload<const QString &>::of(&ZComboBox::returnPressed));
        QSignalSpy plain(&combo, QOverload<>::of(&ZComboBox::returnPressed));
        combo.setEditText(QStringLiteral("typed"));
        QTest::keyClick(combo.zLineEdit(), Qt::Key_Return);
        QCOMPARE(withText.count(), 1);
        QCOMPARE(withText.first().at(0).toString(), QStringLiteral("typed"));
        QCOMPARE(plain.count(), 1);

        // An outside completion object is not deleted by the box.
        auto *outside = new ZCompletion;
        QPointer<ZCompletion> guard(outside);
        combo.setCompletionObject(outside);
        QCOMPARE(combo.zLineEdit()->completionObject(false), outside);
        delete outside;
        // After the deletion the line edit must report null, not a dangling pointer.
        QVERIFY(!combo.zLineEdit()->completionObject(false));
    }

    void historyHasNoDuplicates()
    {
        ZHistoryComboBox history;
        history.setMaxCount(3);
        // The second "a" is skipped and does not use up a place, so a, b, c fill the limit of 3
        // and "d" is left out.
        history.setHistoryItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}, true);
        QCOMPARE(history.historyItems(), (QStringList{"a", "b", "c"}));
        // An entry already present moves to the front instead of being added again. A new one also
        // goes in front and, with the list full, pushes out the last, here "b".
        history.addToHistory(QStringLiteral("c"));
        QCOMPARE(history.historyItems(), (QStringList{"c", "a", "b"}));
        history.addToHistory(QStringLiteral("new"));
        QCOMPARE(history.historyItems(), (QStringList{"new", "c", "a"}));
        history.addToHistory(QString());
        QCOMPARE(history.count(), 3);
        QVERIFY(history.completionObject()->hasItem(QStringLiteral("new")));
        // The return value tells whether the entry was there, so the same call fails the second
        // time.
        QVERIFY(history.removeFromHistory(QStringLiteral("a")));
        QVERIFY(!history.removeFromHistory(QStringLiteral("a")));
    }
};

// Widgets need a QApplication, so the application class is named here.
VESK_TEST_MAIN_IMPL(tst_ZLineEdit, QApplication)

#include "tst_zlineedit.moc"
