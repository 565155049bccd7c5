// The skip dialog and the executable-file dialog: buttons in order, the
// code each gives, and 0 for Escape and closing.

#include "dialogdriver.h"
#include "executablefileopendialog_p.h"
#include "skipdialog.h"
#include "vesktest.h"
#include "zstandardguiitem.h"

#include <QCheckBox>
#include <QLabel>

using namespace Vesk;

namespace
{
// Opens dialogs afresh through a factory, answers them in each possible way and compares the
// results with tables of expected button texts and codes. codesOf() first shows one dialog to read
// its buttons from left to right, then makes a new one for each button, for Escape and for
// closing, and takes the code from the finished signal. The data slots list the codes in that same
// order, so a row always ends with two zeros more than it has buttons. The dialogs must be shown
// before their buttons are read, as the order comes from laid-out positions.
QList<QPushButton *> orderedButtons(QDialog *dialog)
{
    QList<QPushButton *> buttons;
    for (QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>()) {
        for (QAbstractButton *b : box->buttons()) {
            buttons << qobject_cast<QPushButton *>(b);
        }
    }
    // QDialogButtonBox::buttons() need not follow the order on screen, so the x coordinates
    // decide. They only mean something once the dialog has been shown and laid out.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) {
        return a->x() < b->x();
    });
    return buttons;
}

QStringList textsOf(const QList<QPushButton *> &buttons)
{
    QStringList texts;
    for (QPushButton *b : buttons) {
        texts << b->text();
    }
    return texts;
}

// Runs @p make once per button, and once each for Escape and closing,
// and answers the codes, in the order of the buttons.
template<typename Make>
QList<int> codesOf(Make make, QStringList *texts)
{
    // The first dialog only supplies the texts and the count. It is destroyed at the end of its
    // block, before any round begins.
    QList<int> codes;
    int count = 0;
    {
        QScopedPointer<QDialog> dialog(make());
        dialog->show();
        *texts = textsOf(orderedButtons(dialog.data()));
        count = texts->size();
    }
    // Two rounds follow the buttons: with "Retry" and Cancel, count is 2, rounds 0 and 1 click,
    // round 2 presses Escape and round 3 closes, which gives {9, 0, 0, 0}.
    for (int i = 0; i < count + 2; ++i) {
        QScopedPointer<QDialog> dialog(make());
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        dialog->show();
        if (i < count) {
            orderedButtons(dialog.data()).at(i)->click();
        } else if (i == count) {
            QTest::keyClick(dialog.data(), Qt::Key_Escape);
        } else {
            dialog->close();
        }
        // The -1 marks a dialog that never finished, which would otherwise look like the valid
        // code 0.
        codes << (finished.isEmpty() ? -1 : finished.first().first().toInt());
    }
    return codes;
}
}

class tst_SkipDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void skipButtons_data();
    void skipButtons();
    void errorTextIsPlain();
    void executableButtons_data();
    void executableButtons();
    void executableCancelHasFocusAndTheCheckBoxReads();
};

void tst_SkipDialog::skipButtons_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("codes");

    // The Cancel text depends on the style and the translation, so it is read from a real button
    // box instead of being spelled out.
    const QString cancel = QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text();
    QTest::newRow("one item") << 0 << QStringList{"Retry", cancel} << QList<int>{9, 0, 0, 0};
    // With neither Retry nor anything to skip, a single OK button is left. It gives 0, just like
    // Escape and closing.
    QTest::newRow("one item, no retry") << int(SkipDialog_HideRetry) << QStringList{ZStandardGuiItem::ok().text()} << QList<int>{0, 0, 0};
    QTest::newRow("several") << int(SkipDialog_MultipleItems) << QStringList{"Retry", "Skip", "Skip All", cancel} << QList<int>{9, 2, 3, 0, 0, 0};
    QTest::newRow("several, no retry") << int(SkipDialog_MultipleItems | SkipDialog_HideRetry) << QStringList{"Skip", "Skip All", cancel}
                                       << QList<int>{2, 3, 0, 0, 0};
    QTest::newRow("replace one") << int(SkipDialog_ReplaceInvalidChars) << QStringList{"Replace", cancel} << QList<int>{11, 0, 0, 0};
    QTest::newRow("replace several") << int(SkipDialog_ReplaceInvalidChars | SkipDialog_MultipleItems)
                                     << QStringList{"Replace", "Replace All", "Skip", "Skip All", cancel} << QList<int>{11, 12, 2, 3, 0, 0, 0};
    // Hiding Retry changes nothing here: the row expects the same buttons and codes as "replace
    // one".
    QTest::newRow("replace with hide retry") << int(SkipDialog_ReplaceInvalidChars | SkipDialog_HideRetry) << QStringList{"Replace", cancel}
                                             << QList<int>{11, 0, 0, 0};
}

void tst_SkipDialog::skipButtons()
{
    QFETCH(int, options);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, codes);
    QStringList shown;
    const QList<int> got = codesOf(
        [options] {
            return new SkipDialog(nullptr, SkipDialog_Options(options), QStringLiteral("Could not write"));
        },
        &shown);
    QCOMPARE(shown, texts);
    QCOMPARE(got, codes);
}

void tst_SkipDialog::errorTextIsPlain()
{
    SkipDialog dialog(nullptr, SkipDialog_MultipleItems, QStringLiteral("Could not write <b>x</b>"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Information"));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("errorText"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), QStringLiteral("Could not write <b>x</b>"));
}

void tst_SkipDialog::executableButtons_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("codes");
    const QString cancel = QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text();
    // Button boxes order buttons by role; the relative order within the accept role is the adding order.
    QTest::newRow("open and execute") << int(ExecutableFileOpenDialog::OpenAndExecute) << QStringList{"&Open", "&Execute", cancel}
                                      << QList<int>{42, 43, 0, 0, 0};
    QTest::newRow("execute only") << int(ExecutableFileOpenDialog::ExecuteOnly) << QStringList{"&Execute", cancel} << QList<int>{43, 0, 0, 0};
    // The button reads "&Execute" but gives 42, the code "&Open" has in the first row, where
    // "&Execute" gives 43.
    QTest::newRow("execute as open") << int(ExecutableFileOpenDialog::ExecuteAsOpen) << QStringList{"&Execute", cancel} << QList<int>{42, 0, 0, 0};
    // A mode outside the enumeration is expected to show both buttons, as OpenAndExecute does.
    QTest::newRow("unknown mode") << 7 << QStringList{"&Open", "&Execute", cancel} << QList<int>{42, 43, 0, 0, 0};
}

void tst_SkipDialog::executableButtons()
{
    QFETCH(int, mode);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, codes);
    QStringList shown;
    const QList<int> got = codesOf(
        [mode] {
            return new ExecutableFileOpenDialog(ExecutableFileOpenDialog::Mode(mode));
        },
        &shown);
    QCOMPARE(shown, texts);
    QCOMPARE(got, codes);
}

void tst_SkipDialog::executableCancelHasFocusAndTheCheckBoxReads()
{
    ExecutableFileOpenDialog dialog;
    dialog.show();
    // Keyboard focus is only settled once the window is active, so the focus check has to wait for
    // that.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.focusWidget(), DialogDriver::button(&dialog, QDialogButtonBox::Cancel));
    QVERIFY(!dialog.isDontAskAgainChecked());
    QCheckBox *box = dialog.findChild<QCheckBox *>();
    QCOMPARE(box->text(), QStringLiteral("Do not ask again"));
    box->click();
    QVERIFY(dialog.isDontAskAgainChecked());

    // Return presses the focused Cancel: the safe choice, whatever the box says.
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);
}

VESK_TEST_MAIN_IMPL(tst_SkipDialog, QApplication)

#include "tst_skipdialog.moc"
