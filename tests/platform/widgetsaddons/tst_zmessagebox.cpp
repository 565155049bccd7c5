// Message boxes and message dialogs driven by their buttons, Escape and the
// window's close button, with remembered answers in a temporary
// "Notification Messages" group.

#include "dialogdriver.h"
#include "vesktest.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zmessagebox.h"
#include "zmessagedialog.h"
#include "zsharedconfig.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using Button = QDialogButtonBox::StandardButton;

namespace
{
// Selects the ZMessageBox function that call() runs. The data tables store it as an int and the
// tests cast it back.
enum Function {
    Question,
    Warning,
    WarningCancel,
    Continue,
    ContinueList,
    ContinueDetailed,
    Information,
    Error,
};

// The ways to end a box. Yes is also used for the Continue button, which sits on the same standard
// button code.
enum Action {
    Yes,
    No,
    Cancel,
    Ok,
    Escape,
    Close,
};

// Turns a table value into a step for the driver. The flag goes along with each kind of action:
// answers() passes false, remembered() passes true to have the answer stored.
DialogDriver::Action actionFor(Action action, bool check)
{
    switch (action) {
    case Yes:
        return DialogDriver::clicking(QDialogButtonBox::Yes, check);
    case No:
        return DialogDriver::clicking(QDialogButtonBox::No, check);
    case Cancel:
        return DialogDriver::clicking(QDialogButtonBox::Cancel, check);
    case Ok:
        return DialogDriver::clicking(QDialogButtonBox::Ok, check);
    case Escape:
        return DialogDriver::escaping(check);
    // Close leaves the switch and is handled by the return below it, so the function has a result
    // for values outside the enum too.
    case Close:
        break;
    }
    return DialogDriver::closing(check);
}

// Runs one box to its end and returns its answer, so that one data table can cover all the
// functions. The labels are the same throughout. With the default empty name nothing is
// remembered; remembered() passes one.
int call(Function function, const QString &text, const QString &name = QString())
{
    const ZGuiItem primary(QStringLiteral("&Keep"));
    const ZGuiItem secondary(QStringLiteral("&Drop"));
    switch (function) {
    case Question:
        return ZMessageBox::questionTwoActions(nullptr, text, QStringLiteral("Q"), primary, secondary, name);
    case Warning:
        return ZMessageBox::warningTwoActions(nullptr, text, QStringLiteral("W"), primary, secondary, name);
    case WarningCancel:
        return ZMessageBox::warningTwoActionsCancel(nullptr, text, QStringLiteral("W"), primary, secondary, ZStandardGuiItem::cancel(), name);
    // The empty caption is deliberate: buttonsCarryTheirItems() uses this case to check the title
    // a box gets by its kind.
    case Continue:
        return ZMessageBox::warningContinueCancel(nullptr, text, QString(), ZStandardGuiItem::cont(), ZStandardGuiItem::cancel(), name);
    case ContinueList:
        return ZMessageBox::warningContinueCancelList(nullptr, text, {QStringLiteral("a"), QStringLiteral("b")}, QString(), ZStandardGuiItem::cont(),
                                                      ZStandardGuiItem::cancel(), name);
    // The details come after the options in the argument list, so Notify has to be written out
    // here.
    case ContinueDetailed:
        return ZMessageBox::warningContinueCancelDetailed(nullptr, text, QString(), ZStandardGuiItem::cont(), ZStandardGuiItem::cancel(), name,
                                                          ZMessageBox::Notify, QStringLiteral("the details"));
    // The information and error cases have no answer to pass on, so Ok is returned however the box
    // was ended. For their rows the count of shown windows is the real check.
    case Information:
        ZMessageBox::information(nullptr, text, QString(), name);
        return ZMessageBox::Ok;
    case Error:
        ZMessageBox::error(nullptr, text);
        return ZMessageBox::Ok;
    }
    // Reached just for a value outside the enum; -1 matches no expected answer, so such a row
    // fails.
    return -1;
}
}

class tst_ZMessageBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void buttonsCarryTheirItems();
    void dangerousMakesTheSafeButtonDefault();
    void listAndDetailsShow();
    void remembered_data();
    void remembered();
    void rememberedInTheApplicationConfig();
    void hostileTextShowsLiterally_data();
    void hostileTextShowsLiterally();

    void dialogTypes_data();
    void dialogTypes();
    void dialogDoesNotBlockAndDropsTheChoiceOnEscape();

private:
    // One folder for the whole run; cleanup() removes the config file in it between the rows.
    QTemporaryDir m_dir;
    // Owned by this class, from init() to cleanup(). ZMessageBox is given the bare pointer in
    // between.
    ZConfig *m_config = nullptr;
};

// Runs before each data row, so no row sees an answer remembered by an earlier one.
void tst_ZMessageBox::init()
{
    m_config = new ZConfig(m_dir.filePath(QStringLiteral("testrc")), ZConfig::SimpleConfig);
    ZMessageBox::setDontShowAgainConfig(m_config);
}

void tst_ZMessageBox::cleanup()
{
    // ZMessageBox has to let go of the config before it is deleted, or it would be left with a
    // dangling pointer.
    ZMessageBox::setDontShowAgainConfig(nullptr);
    delete m_config;
    m_config = nullptr;
    // Removed after the config is gone, so that nothing the config still writes can leave the file
    // behind for the next row.
    QFile::remove(m_dir.filePath(QStringLiteral("testrc")));
}

// The rows follow one rule for Escape and the close button: with a Cancel button they mean Cancel,
// with two actions they mean the secondary one, and with a lone OK they mean Ok.
void tst_ZMessageBox::answers_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("expected");

    QTest::newRow("question primary") << int(Question) << int(Yes) << int(ZMessageBox::PrimaryAction);
    QTest::newRow("question secondary") << int(Question) << int(No) << int(ZMessageBox::SecondaryAction);
    QTest::newRow("question escape") << int(Question) << int(Escape) << int(ZMessageBox::SecondaryAction);
    QTest::newRow("question close") << int(Question) << int(Close) << int(ZMessageBox::SecondaryAction);
    QTest::newRow("warning primary") << int(Warning) << int(Yes) << int(ZMessageBox::PrimaryAction);
    QTest::newRow("warning escape") << int(Warning) << int(Escape) << int(ZMessageBox::SecondaryAction);
    QTest::newRow("warning+cancel secondary") << int(WarningCancel) << int(No) << int(ZMessageBox::SecondaryAction);
    QTest::newRow("warning+cancel cancel") << int(WarningCancel) << int(Cancel) << int(ZMessageBox::Cancel);
    QTest::newRow("warning+cancel escape") << int(WarningCancel) << int(Escape) << int(ZMessageBox::Cancel);
    QTest::newRow("warning+cancel close") << int(WarningCancel) << int(Close) << int(ZMessageBox::Cancel);
    // The Yes button code is clicked, but the answer is Continue: the function translates the code
    // of the button into its own result.
    QTest::newRow("continue") << int(Continue) << int(Yes) << int(ZMessageBox::Continue);
    QTest::newRow("continue cancel") << int(Continue) << int(Cancel) << int(ZMessageBox::Cancel);
    QTest::newRow("continue escape") << int(Continue) << int(Escape) << int(ZMessageBox::Cancel);
    QTest::newRow("list continue") << int(ContinueList) << int(Yes) << int(ZMessageBox::Continue);
    QTest::newRow("list close") << int(ContinueList) << int(Close) << int(ZMessageBox::Cancel);
    QTest::newRow("detailed continue") << int(ContinueDetailed) << int(Yes) << int(ZMessageBox::Continue);
    QTest::newRow("detailed escape") << int(ContinueDetailed) << int(Escape) << int(ZMessageBox::Cancel);
    QTest::newRow("information ok") << int(Information) << int(Ok) << int(ZMessageBox::Ok);
    QTest::newRow("information escape") << int(Information) << int(Escape) << int(ZMessageBox::Ok);
    QTest::newRow("error ok") << int(Error) << int(Ok) << int(ZMessageBox::Ok);
    QTest::newRow("error close") << int(Error) << int(Close) << int(ZMessageBox::Ok);
}

void tst_ZMessageBox::answers()
{
    QFETCH(int, function);
    QFETCH(int, action);
    QFETCH(int, expected);
    // The driver has to exist before the call, which does not return until something ends the
    // dialog.
    DialogDriver driver(actionFor(Action(action), false));
    QCOMPARE(call(Function(function), QStringLiteral("Go on?")), expected);
    // Exactly one window: an answer given without asking would leave the count at 0.
    QCOMPARE(driver.shown(), 1);
}

void tst_ZMessageBox::buttonsCarryTheirItems()
{
    QStringList texts;
    QString title;
    // The dialog is read while it is open, as it need not exist any more once the call returns.
    // The step has to end with a click, or the call would never return. Both calls below use it
    // and overwrite the captured values.
    DialogDriver driver([&](QDialog *dialog) {
        texts = DialogDriver::buttonTexts(dialog);
        title = dialog->windowTitle();
        DialogDriver::button(dialog, QDialogButtonBox::Cancel)->click();
    });
    call(WarningCancel, QStringLiteral("x"));
    QCOMPARE(title, QStringLiteral("W"));
    QVERIFY2(texts.contains(QStringLiteral("&Keep")) && texts.contains(QStringLiteral("&Drop")) && texts.contains(ZStandardGuiItem::cancel().text()),
             qPrintable(texts.join(QLatin1Char(','))));
    // Three buttons and no more, so the box adds none of its own beside the two actions and
    // Cancel.
    QCOMPARE(texts.size(), 3);

    // An untitled box is titled by its kind.
    call(Continue, QStringLiteral("x"));
    // The Continue case passes an empty caption, while the "W" above was given by the caller and
    // taken over unchanged.
    QCOMPARE(title, QStringLiteral("Warning"));
    QVERIFY(texts.contains(ZStandardGuiItem::cont().text()));
}

void tst_ZMessageBox::dangerousMakesTheSafeButtonDefault()
{
    // Button text to "is the default", filled anew for each box that is shown.
    QMap<QString, bool> defaults;
    DialogDriver driver([&](QDialog *dialog) {
        // Without this the buttons of the previous box would stay in the map and could satisfy a
        // check for the next one.
        defaults.clear();
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            // Buttons that exist but are not shown say nothing about what Enter would press.
            if (b->isVisible()) {
                defaults.insert(b->text(), b->isDefault());
            }
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // warningTwoActions is dangerous by default: the secondary action is the default.
    call(Warning, QStringLiteral("x"));
    QCOMPARE(defaults.value(QStringLiteral("&Drop")), true);
    // value() gives false for a text that is not in the map, so this line means something only
    // together with the check that the other button is the default.
    QCOMPARE(defaults.value(QStringLiteral("&Keep")), false);
    // A question is not dangerous by default, so the primary action gets Enter.
    call(Question, QStringLiteral("x"));
    QCOMPARE(defaults.value(QStringLiteral("&Keep")), true);

    // Called directly, as call() has no way to pass options. Notify is kept and Dangerous added,
    // which moves the default from Continue to Cancel.
    ZMessageBox::warningContinueCancel(nullptr, QStringLiteral("x"), QString(), ZStandardGuiItem::cont(), ZStandardGuiItem::cancel(), QString(),
                                       ZMessageBox::Options(ZMessageBox::Notify | ZMessageBox::Dangerous));
    QCOMPARE(defaults.value(ZStandardGuiItem::cancel().text()), true);
    QCOMPARE(defaults.value(ZStandardGuiItem::cont().text()), false);
}

void tst_ZMessageBox::listAndDetailsShow()
{
    QStringList items;
    QString details;
    DialogDriver driver([&](QDialog *dialog) {
        // The list must be visible, not merely exist. The box with details has to skip this
        // branch, as the items are appended and not cleared.
        if (auto *list = dialog->findChild<QListWidget *>(); list && list->isVisible()) {
            for (int i = 0; i < list->count(); ++i) {
                items << list->item(i)->text();
            }
        }
        // The details are folded away behind a checkable button, which has to be pressed before
        // the text field is looked for; otherwise the visibility check below would fail.
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->isCheckable() && b->isVisible()) {
                b->click();
            }
        }
        if (auto *edit = dialog->findChild<QPlainTextEdit *>(); edit && edit->isVisible()) {
            details = edit->toPlainText();
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    call(ContinueList, QStringLiteral("x"));
    // Compared before the second call, and in order: the list keeps the sequence it was given.
    QCOMPARE(items, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    call(ContinueDetailed, QStringLiteral("x"));
    QCOMPARE(details, QStringLiteral("the details"));
}

// Two-action boxes store "yes" or "no", boxes with one way forward store "false", that is, do not
// show again. Cancel, Escape and the close button store nothing, even with the check box ticked.
void tst_ZMessageBox::remembered_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");

    QTest::newRow("question primary") << int(Question) << int(Yes) << "yes" << int(ZMessageBox::PrimaryAction);
    QTest::newRow("question secondary") << int(Question) << int(No) << "no" << int(ZMessageBox::SecondaryAction);
    // The same answer as a click on the secondary button in the row above, but nothing is stored:
    // a dismissed question is not a decision to remember.
    QTest::newRow("question escape") << int(Question) << int(Escape) << QString() << int(ZMessageBox::SecondaryAction);
    QTest::newRow("question close") << int(Question) << int(Close) << QString() << int(ZMessageBox::SecondaryAction);
    QTest::newRow("warning+cancel primary") << int(WarningCancel) << int(Yes) << "yes" << int(ZMessageBox::PrimaryAction);
    QTest::newRow("warning+cancel cancel") << int(WarningCancel) << int(Cancel) << QString() << int(ZMessageBox::Cancel);
    QTest::newRow("continue") << int(Continue) << int(Yes) << "false" << int(ZMessageBox::Continue);
    QTest::newRow("continue cancel") << int(Continue) << int(Cancel) << QString() << int(ZMessageBox::Cancel);
    QTest::newRow("continue escape") << int(Continue) << int(Escape) << QString() << int(ZMessageBox::Cancel);
    QTest::newRow("information ok") << int(Information) << int(Ok) << "false" << int(ZMessageBox::Ok);
    QTest::newRow("information close") << int(Information) << int(Close) << QString() << int(ZMessageBox::Ok);
}

void tst_ZMessageBox::remembered()
{
    QFETCH(int, function);
    QFETCH(int, action);
    QFETCH(QString, stored);
    QFETCH(int, expected);
    const QString name = QStringLiteral("askMe");

    // One driver serves both calls of this test, so its count runs on: 1 after the first box, 2 if
    // a second one opens.
    DialogDriver driver(actionFor(Action(action), true));
    QCOMPARE(call(Function(function), QStringLiteral("x"), name), expected);
    QCOMPARE(driver.shown(), 1);

    // What was stored, read back from the file itself.
    ZConfig reread(m_dir.filePath(QStringLiteral("testrc")), ZConfig::SimpleConfig);
    // The entry has to be on disk when the call returns, as m_config is not synced here. An entry
    // that was never written reads as the empty default, which matches the rows that store
    // nothing.
    QCOMPARE(reread.group(QStringLiteral("Notification Messages")).readEntry(name, QString()), stored);

    // A remembered answer comes back at once, without a window; else the box shows again.
    driver.setAction(DialogDriver::escaping());
    // The driver now presses Escape. If a stored "yes" were ignored and the box opened again, the
    // answer would be the secondary action or Cancel instead of the primary one.
    const int again = call(Function(function), QStringLiteral("x"), name);
    if (stored.isEmpty()) {
        QCOMPARE(driver.shown(), 2);
    } else {
        // The count tells more than the answer: for the information rows the answer is Ok either
        // way.
        QCOMPARE(driver.shown(), 1);
        QCOMPARE(again, expected);
    }

    // Also runs for the rows that stored nothing, where there is no entry to drop.
    ZMessageBox::enableMessage(name);
    QVERIFY(ZMessageBox::shouldBeShownContinue(name));
}

void tst_ZMessageBox::rememberedInTheApplicationConfig()
{
    // Undoes what init() set, so that answers go to the application's own config. m_config itself
    // stays alive until cleanup() deletes it.
    ZMessageBox::setDontShowAgainConfig(nullptr);
    DialogDriver driver(DialogDriver::clicking(QDialogButtonBox::No, true));
    QCOMPARE(ZMessageBox::questionTwoActions(nullptr, QStringLiteral("x"), QString(), ZStandardGuiItem::yes(), ZStandardGuiItem::no(),
                                             QStringLiteral("appWide")),
             ZMessageBox::SecondaryAction);
    // Opened as a separate config on the application's file, so the check sees what was written to
    // disk.
    ZConfig reread(ZConfig::mainConfigName(), ZConfig::SimpleConfig);
    QCOMPARE(reread.group(QStringLiteral("Notification Messages")).readEntry(QStringLiteral("appWide"), QString()), QStringLiteral("no"));

    // Remembered answers in any letter case, as other writers store them.
    ZSharedConfig::Ptr config = ZSharedConfig::openConfig();
    // Written to the shared config and not synced, so ZMessageBox has to see the value in the
    // shared object, not in the file.
    config->group(QStringLiteral("Notification Messages")).writeEntry(QStringLiteral("appWide"), QStringLiteral("TRUE"));
    // Cancel is neither of the two answers, so the comparison below proves that the call filled in
    // the result.
    ZMessageBox::ButtonCode result = ZMessageBox::Cancel;
    QVERIFY(!ZMessageBox::shouldBeShownTwoActions(QStringLiteral("appWide"), result));
    QCOMPARE(result, ZMessageBox::PrimaryAction);
    // A value that means neither yes nor no counts as no answer, and the box is shown again.
    config->group(QStringLiteral("Notification Messages")).writeEntry(QStringLiteral("appWide"), QStringLiteral("maybe"));
    QVERIFY(ZMessageBox::shouldBeShownTwoActions(QStringLiteral("appWide"), result));
}

// Text is rich only when it is wrapped in a "qt" or "html" tag by whoever wrote the message. Other
// markup, for instance in a file name put into the text, has to appear as typed.
void tst_ZMessageBox::hostileTextShowsLiterally_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format");
    QTest::newRow("bold name") << QStringLiteral("Delete <b>x</b>?") << int(Qt::PlainText);
    // Qt's automatic detection would take this for rich text, so the label cannot be left on
    // Qt::AutoText.
    QTest::newRow("leading tag") << QStringLiteral("<b>x</b>") << int(Qt::PlainText);
    // As rich text this would make the label try to load the named file as an image.
    QTest::newRow("image tag") << QStringLiteral("<img src=\"/etc/passwd\">") << int(Qt::PlainText);
    // As rich text the entity would be decoded and the user would see "a & b".
    QTest::newRow("entity") << QStringLiteral("a &amp; b") << int(Qt::PlainText);
    QTest::newRow("qt marked") << QStringLiteral("<qt>Delete <b>x</b>?</qt>") << int(Qt::RichText);
    QTest::newRow("html marked") << QStringLiteral("<html>x</html>") << int(Qt::RichText);
}

void tst_ZMessageBox::hostileTextShowsLiterally()
{
    QFETCH(QString, text);
    QFETCH(int, format);
    QString shown;
    // No text format has the value -1, so the test fails if the label was never read.
    int shownFormat = -1;
    DialogDriver driver([&](QDialog *dialog) {
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("messageText"));
        QVERIFY(label);
        shown = label->text();
        shownFormat = label->textFormat();
        dialog->close();
    });
    ZMessageBox::error(nullptr, text);
    // The label holds the text unchanged: it is the format that keeps markup from being
    // interpreted, not escaping.
    QCOMPARE(shown, text);
    QCOMPARE(shownFormat, format);
}

// The types are written as plain numbers, so the rows also pin the numeric values of the enum. The
// last column is the result for Escape and for the close button: Cancel where there is one,
// otherwise No or Ok.
void tst_ZMessageBox::dialogTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("buttons");
    QTest::addColumn<int>("escapeCode");

    const QList<int> twoActions{Button::Yes, Button::No};
    const QList<int> withCancel{Button::Yes, Button::No, Button::Cancel};
    QTest::newRow("1 question") << 1 << twoActions << int(Button::No);
    QTest::newRow("2 question+cancel") << 2 << withCancel << int(Button::Cancel);
    QTest::newRow("3 warning") << 3 << twoActions << int(Button::No);
    QTest::newRow("4 warning+cancel") << 4 << withCancel << int(Button::Cancel);
    QTest::newRow("5 continue") << 5 << QList<int>{Button::Yes, Button::Cancel} << int(Button::Cancel);
    QTest::newRow("6 information") << 6 << QList<int>{Button::Ok} << int(Button::Ok);
    QTest::newRow("7 sorry") << 7 << QList<int>{Button::Ok} << int(Button::Ok);
    QTest::newRow("8 error") << 8 << QList<int>{Button::Ok} << int(Button::Ok);
}

void tst_ZMessageBox::dialogTypes()
{
    QFETCH(int, type);
    QFETCH(QList<int>, buttons);
    QFETCH(int, escapeCode);

    // Each button by its code, then Escape and the close button.
    QList<int> presses = buttons;
    // Button codes are positive, so -1 for Escape and -2 for the close button cannot clash with
    // them. A question is thus opened four times: Yes, No, Escape, close.
    presses << -1 << -2;
    for (int press : qAsConst(presses)) {
        // A new dialog for each press, as a finished one cannot show how another way out behaves.
        // It deletes itself after closing, so there is no delete in the loop.
        auto *dialog = new ZMessageDialog(ZMessageDialog::Type(type), QStringLiteral("text"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // All three labels are set whatever the type is; the check below makes sure that this does
        // not create buttons the type does not have.
        dialog->setButtons(ZGuiItem(QStringLiteral("P")), ZGuiItem(QStringLiteral("S")), ZStandardGuiItem::cancel());
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->show();

        const QList<Button> all{Button::Yes, Button::No, Button::Cancel, Button::Ok};
        for (Button which : all) {
            // button() gives null for a button the dialog lacks, so both the expected and the
            // unwanted ones are checked.
            QCOMPARE(dialog->button(which) != nullptr, buttons.contains(int(which)));
        }
        if (press == -1) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (press == -2) {
            dialog->close();
        } else {
            dialog->button(Button(press))->click();
        }
        // Checked without waiting for events: the signal is sent while the dialog closes, and once
        // only, however it was closed.
        QCOMPARE(finished.count(), 1);
        // A clicked button reports its own code. Type 4 gives Yes for Yes, but Cancel for both -1
        // and -2.
        QCOMPARE(finished.at(0).at(0).toInt(), press < 0 ? escapeCode : press);
    }
}

void tst_ZMessageBox::dialogDoesNotBlockAndDropsTheChoiceOnEscape()
{
    QWidget window;
    window.show();
    // Not set to delete itself on closing, so that it can still be asked about its state after
    // Escape.
    auto *dialog = new ZMessageDialog(ZMessageDialog::QuestionTwoActions, QStringLiteral("Really?"), &window);
    dialog->setCaption(QStringLiteral("Caption"));
    dialog->setDontAskAgainText(QStringLiteral("Do not ask again"));
    // Ticked after the text is set, as the text is what makes the check box visible.
    dialog->setDontAskAgainChecked(true);
    dialog->setWindowModality(Qt::WindowModal);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->show();
    // show() returned: the window is open while this code goes on.
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Caption"));
    QVERIFY(dialog->isDontAskAgainChecked());

    QTest::keyClick(dialog, Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
    // Escape reports the same code as a click on No. wasDismissed() tells the two apart, and the
    // tick is dropped, so a caller that stores ticked answers stores nothing.
    QCOMPARE(finished.at(0).at(0).toInt(), int(Button::No));
    QVERIFY(dialog->wasDismissed());
    QVERIFY(!dialog->isDontAskAgainChecked());

    // An empty check-box text hides the box, and a hidden box is never checked.
    ZMessageDialog plain(ZMessageDialog::Information, QStringLiteral("x"));
    plain.setDontAskAgainText(QString());
    plain.setDontAskAgainChecked(true);
    QVERIFY(!plain.isDontAskAgainChecked());
    // Deleted before the window, which would otherwise delete it as its child at the end of the
    // function.
    delete dialog;
}

VESK_TEST_MAIN_IMPL(tst_ZMessageBox, QApplication)

#include "tst_zmessagebox.moc"
