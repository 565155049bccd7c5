// The paste dialog offscreen: what it shows and in what order, where the
// keyboard goes, and what it answers after OK, Cancel and Escape.

#include "dialogdriver.h"
#include "pastedialog_p.h"
#include "vesktest.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

class tst_PasteDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout();
    void answers_data();
    void answers();
    void noFormats();
};

// Searches the whole widget tree for an exact match and returns null if there is none, so callers
// check the result before using it. The text is needed because the dialog has more than one label.
static QLabel *labelWithText(QDialog &dialog, const QString &text)
{
    const auto labels = dialog.findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

void tst_PasteDialog::layout()
{
    const QString prompt = QStringLiteral("Name of the pasted data, a long text that should wrap rather than widen the dialog:");
    Vesk::PasteDialog dialog(QStringLiteral("Paste Data"), prompt, QStringLiteral("clip.txt"),
                             {QStringLiteral("Plain text"), QStringLiteral("HTML"), QStringLiteral("PNG image")}, nullptr);
    dialog.show();
    // Waiting for exposure would not be enough: QApplication::focusWidget() is set only while one
    // of the application's windows is active.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Paste Data"));
    QVERIFY(dialog.isModal());
    QVERIFY(dialog.minimumWidth() >= 350);

    QLabel *label = labelWithText(dialog, prompt);
    QVERIFY(label);
    QVERIFY(label->wordWrap());
    auto *lineEdit = dialog.findChild<QLineEdit *>();
    QVERIFY(lineEdit);
    QCOMPARE(label->buddy(), lineEdit);
    QCOMPARE(lineEdit->text(), QStringLiteral("clip.txt"));
    // Retried, because focus may arrive with a later event than the activation.
    QTRY_COMPARE(QApplication::focusWidget(), lineEdit);

    QLabel *formatLabel = labelWithText(dialog, QStringLiteral("Data format:"));
    QVERIFY(formatLabel);
    auto *combo = dialog.findChild<QComboBox *>();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(2), QStringLiteral("PNG image"));
    // Nothing has been chosen yet, so the first format is the answer of a user who just presses
    // OK.
    QCOMPARE(dialog.comboItem(), 0);

    // Top to bottom: prompt, text, format label, formats, then the buttons.
    auto top = [&dialog](QWidget *widget) {
        // Positions are converted to the dialog's coordinates because the widgets need not share a
        // parent. The buttons sit inside their button box, where y() alone would be relative to
        // that box.
        return widget->mapTo(&dialog, QPoint(0, 0)).y();
    };
    QPushButton *ok = DialogDriver::button(&dialog, QDialogButtonBox::Ok);
    QVERIFY(ok);
    QVERIFY(DialogDriver::button(&dialog, QDialogButtonBox::Cancel));
    QVERIFY(top(label) < top(lineEdit));
    QVERIFY(top(lineEdit) < top(formatLabel));
    QVERIFY(top(formatLabel) < top(combo));
    QVERIFY(top(combo) < top(ok));
}

void tst_PasteDialog::answers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << QStringLiteral("ok") << int(QDialog::Accepted);
    QTest::newRow("Cancel") << QStringLiteral("cancel") << int(QDialog::Rejected);
    QTest::newRow("Escape") << QStringLiteral("escape") << int(QDialog::Rejected);
    QTest::newRow("Return in the text") << QStringLiteral("return") << int(QDialog::Accepted);
}

void tst_PasteDialog::answers()
{
    QFETCH(QString, how);
    QFETCH(int, result);

    Vesk::PasteDialog dialog(QStringLiteral("Paste"), QStringLiteral("File name:"), QStringLiteral("old"),
                             {QStringLiteral("Text"), QStringLiteral("Image")}, nullptr);
    // Has to exist before exec(), which blocks until the dialog is closed. The callback then runs
    // inside that call, and each of its branches must close the dialog or the test would hang.
    DialogDriver driver([&how](QDialog *shown) {
        auto *lineEdit = shown->findChild<QLineEdit *>();
        // Without the selection the typed text would be added to "old" instead of replacing it.
        lineEdit->selectAll();
        QTest::keyClicks(lineEdit, QStringLiteral("new name.png"));
        // Differs from the preselected 0, so the check at the end proves that the choice was taken
        // over.
        shown->findChild<QComboBox *>()->setCurrentIndex(1);
        if (how == QLatin1String("ok")) {
            DialogDriver::button(shown, QDialogButtonBox::Ok)->click();
        } else if (how == QLatin1String("cancel")) {
            DialogDriver::button(shown, QDialogButtonBox::Cancel)->click();
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(lineEdit, Qt::Key_Escape);
        } else {
            // Pressed in the line edit, not on a button, and still expected to accept the dialog.
            QTest::keyClick(lineEdit, Qt::Key_Return);
        }
    });
    QCOMPARE(dialog.exec(), result);
    QCOMPARE(driver.shown(), 1);
    // Text and format are the edited ones even after Cancel or Escape. A caller must therefore
    // look at the result of exec() before using them.
    QCOMPARE(dialog.lineEditText(), QStringLiteral("new name.png"));
    QCOMPARE(dialog.comboItem(), 1);
}

void tst_PasteDialog::noFormats()
{
    Vesk::PasteDialog dialog(QString(), QString(), QString(), QStringList(), nullptr);
    QVERIFY(dialog.lineEditText().isEmpty());
    // With no formats the box has no current item, so callers must be ready for -1 before using
    // the answer as an index.
    QCOMPARE(dialog.comboItem(), -1);
}

VESK_TEST_MAIN_IMPL(tst_PasteDialog, QApplication)
#include "tst_pastedialog.moc"
