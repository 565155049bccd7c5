// The widget ask-user handler, driven through real dialogs offscreen: what
// is asked, what each button answers, what is remembered and where, which
// window a question belongs to, and answers that must come even when no
// dialog can be shown (unknown types and codes, vanished jobs, programs
// without a QApplication).

#include "dialogdriver.h"
#include "jobuitestsupport.h"
#include "metadata.h"
#include "renamedialog.h"
#include "skipdialog.h"
#include "vesktest.h"
#include "widgetsaskuseractionhandler.h"
#include "widgetsaskuseractionhandler_p.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zjob.h"
#include "zjobuidelegate.h"
#include "zjobwidgets.h"
#include "zmessagedialog.h"
#include "zsqueezedtextlabel.h"
#include "zsslinfodialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTextDocument>
#include <QThread>

using namespace Vesk;
using namespace JobUiTestSupport;

// Sends questions to the widget ask-user handler and checks the answers it emits as signals. A
// test usually installs a DialogDriver whose action answers the dialog that appears, spies on the
// result signal, makes the request and waits for the spy to count it. Kept answers live in config
// files, so these are cleared before every test. main() normally runs the tests under a
// QApplication; with an environment variable set it runs runWithoutWidgets() under a
// QCoreApplication instead, and withoutQApplication() starts the executable again in that mode.
Q_DECLARE_METATYPE(Vesk::AskUserActionInterface::DeletionType)
Q_DECLARE_METATYPE(Vesk::AskUserActionInterface::ConfirmationType)
Q_DECLARE_METATYPE(Vesk::AskUserActionInterface::MessageDialogType)
Q_DECLARE_METATYPE(Vesk::RenameDialog_Result)

namespace
{
// The job an answer names, read without touching it: it may be gone.
ZJob *jobOf(const QVariant &argument)
{
    // constData() points at the pointer stored inside the variant, so one dereference yields the
    // address and the job itself is never read. The argument must really hold a ZJob *, as nothing
    // checks the type here. Callers should only compare the result.
    return *static_cast<ZJob *const *>(argument.constData());
}
}

// Qt Test runs a slot whose name ends in _data first, to fill the table for the slot named without
// the ending, and then runs that slot once for each row.
class tst_WidgetsAskUserActionHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QSignalSpy keeps signal arguments as variants and looks their types up by name, so the types
    // have to be known before the first spy is made. Both dialog result names are bound to the
    // same C++ type.
    void initTestCase()
    {
        qRegisterMetaType<Vesk::RenameDialog_Result>("Vesk::RenameDialog_Result");
        qRegisterMetaType<Vesk::RenameDialog_Result>("Vesk::SkipDialog_Result");
        qRegisterMetaType<ZJob *>();
    }
    void init()
    {
        // Qt Test calls init() before each data row as well as before each plain test, so an
        // answer kept by one row cannot silently answer the next.
        clearConfig();
    }
    void cleanup()
    {
        // A failed check returns from a test early and may leave its dialog open. Removing it here
        // keeps it away from the driver of the next test.
        deleteDialogs();
    }

    void deleteQuestion_data();
    void deleteQuestion();
    void deleteRemembered();
    void deleteShownNames_data();
    void deleteShownNames();
    void namesShowExactly();
    void messageBox_data();
    void messageBox();
    void rememberedMessageAnswers_data();
    void rememberedMessageAnswers();
    void unknownTypeAnswersCancel_data();
    void unknownTypeAnswersCancel();
    void unknownFinishCodeAnswersCancel();
    void sslDetails_data();
    void sslDetails();
    void sslMetaDataParsing_data();
    void sslMetaDataParsing();
    void renameThroughDelegate();
    void renameJobFinishesFirst();
    void skipAnswers();
    void questionWindow_data();
    void questionWindow();
    void requestFromThread();
    void jobGoneBeforePost();
    void parentGoneBeforePost();
    void withoutQApplication();
};

void tst_WidgetsAskUserActionHandler::deleteQuestion_data()
{
    QTest::addColumn<AskUserActionInterface::DeletionType>("type");
    QTest::addColumn<AskUserActionInterface::ConfirmationType>("confirmation");
    QTest::addColumn<QString>("key");
    // The text in the config before the question; an empty one means the key is not there. "true"
    // means the user wants to be asked and "false" that they do not.
    QTest::addColumn<QString>("stored");
    // When false, the answer must come without a dialog, and the button and check columns of the
    // row are not used.
    QTest::addColumn<bool>("asks");
    QTest::addColumn<int>("button"); // 0: Escape
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("storedAfter");
    // Whether "do not ask again" may be seen at all. In this table it is offered only with the
    // default confirmation, and not for files too large for the Trash.
    QTest::addColumn<bool>("hasCheckBox");

    const auto Def = AskUserActionInterface::DefaultConfirmation;
    const auto Force = AskUserActionInterface::ForceConfirmation;
    const int Yes = QDialogButtonBox::Yes;
    const int No = QDialogButtonBox::No;
    const QString trash = QStringLiteral("ConfirmTrash");
    const QString del = QStringLiteral("ConfirmDelete");
    const QString empty = QStringLiteral("ConfirmEmptyTrash");
    const QString t = QStringLiteral("true");
    const QString f = QStringLiteral("false");

    // The defaults differ by type: with nothing stored, moving to the Trash goes ahead unasked,
    // while deleting and emptying the Trash ask.
    QTest::newRow("trash, nothing stored: at once") << AskUserActionInterface::Trash << Def << trash << QString() << false << 0 << false << true << QString() << false;
    QTest::newRow("trash turned on, confirmed") << AskUserActionInterface::Trash << Def << trash << t << true << Yes << false << true << t << true;
    // The checked box turns the stored "true" into "false", since the key says whether to ask and
    // not what was answered.
    QTest::newRow("trash turned on, confirmed, box checked") << AskUserActionInterface::Trash << Def << trash << t << true << Yes << true << true << f << true;
    QTest::newRow("trash forced though off") << AskUserActionInterface::Trash << Force << trash << QString() << true << Yes << false << true << QString() << false;
    // The box is checked but the answer is No, and the key stays absent. Only a confirmed question
    // may switch off later ones, or a refusal would lead to files being deleted unasked the next
    // time.
    QTest::newRow("delete, nothing stored, refused") << AskUserActionInterface::Delete << Def << del << QString() << true << No << true << false << QString() << true;
    QTest::newRow("delete, Escape") << AskUserActionInterface::Delete << Def << del << QString() << true << 0 << false << false << QString() << true;
    QTest::newRow("delete, box checked") << AskUserActionInterface::Delete << Def << del << QString() << true << Yes << true << true << f << true;
    QTest::newRow("delete turned off: at once") << AskUserActionInterface::Delete << Def << del << f << false << 0 << false << true << f << false;
    // Force overrides a stored "false" and leaves it as it was, so a forced question neither obeys
    // nor changes what the user chose earlier.
    QTest::newRow("delete forced: asks, stores nothing") << AskUserActionInterface::Delete << Force << del << f << true << Yes << false << true << f << false;
    QTest::newRow("delete forced, box checked: stores nothing") << AskUserActionInterface::Delete << Force << del << QString() << true << Yes << true << true << QString() << false;
    // Confirming with the box unchecked writes "true" where no key was before, so the expected
    // value after the question differs from the one before it.
    QTest::newRow("empty trash asks by default") << AskUserActionInterface::EmptyTrash << Def << empty << QString() << true << Yes << false << true << t << true;
    QTest::newRow("empty trash turned off") << AskUserActionInterface::EmptyTrash << Def << empty << f << false << 0 << false << true << f << false;
    // Too large for the Trash: a "do not ask again" given for deleting must
    // not make a file the user wanted to keep in the Trash vanish unasked.
    QTest::newRow("too large for trash, deletes off: still asks")
        << AskUserActionInterface::DeleteInsteadOfTrash << Def << del << f << true << Yes << false << true << f << false;
    QTest::newRow("too large for trash, confirmed: stores nothing")
        << AskUserActionInterface::DeleteInsteadOfTrash << Def << del << QString() << true << Yes << false << true << QString() << false;
    QTest::newRow("too large for trash, refused") << AskUserActionInterface::DeleteInsteadOfTrash << Def << del << QString() << true << No << false << false << QString() << false;
}

void tst_WidgetsAskUserActionHandler::deleteQuestion()
{
    QFETCH(AskUserActionInterface::DeletionType, type);
    QFETCH(AskUserActionInterface::ConfirmationType, confirmation);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(bool, asks);
    QFETCH(int, button);
    QFETCH(bool, check);
    QFETCH(bool, allowed);
    QFETCH(QString, storedAfter);
    QFETCH(bool, hasCheckBox);

    // The value has to be in place before the request, since the handler may answer from it before
    // askUserDelete() returns.
    setConfigValue(QStringLiteral("veskrc"), QStringLiteral("Confirmations"), key, stored);

    QWidget window;
    bool sawCheckBox = false;
    // A check that fails inside this action leaves only the action, not the test. The dialog then
    // stays unanswered, and the wait for the spy below fails as well.
    DialogDriver driver([&](QDialog *dialog) {
        auto *box = dialog->findChild<QCheckBox *>();
        // The dialog may contain a check box that is merely hidden, so finding one is not enough:
        // only a visible box counts as offered.
        sawCheckBox = box && box->isVisible();
        QCOMPARE(dialog->parentWidget(), &window);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        if (button == 0) {
            DialogDriver::escaping(check)(dialog);
        } else {
            DialogDriver::clicking(QDialogButtonBox::StandardButton(button), check)(dialog);
        }
    });

    WidgetsAskUserActionHandler handler;
    QSignalSpy spy(&handler, &AskUserActionInterface::askUserDeleteResult);
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
    handler.askUserDelete(urls, type, confirmation, &window);
    // "At once" means before askUserDelete() returns. The waiting comparison below would also
    // accept a late answer, so the strict one comes first.
    if (!asks) {
        QCOMPARE(spy.count(), 1);
    }
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(driver.shown(), asks ? 1 : 0);
    QCOMPARE(sawCheckBox, hasCheckBox);
    // The signal carries the verdict, the URLs, the deletion type and the parent window, in this
    // order. The last three must come back as they were given, so that a caller can match the
    // answer to its question.
    const QList<QVariant> args = spy.first();
    QCOMPARE(args.at(0).toBool(), allowed);
    QCOMPARE(args.at(1).value<QList<QUrl>>(), urls);
    QCOMPARE(args.at(2).value<AskUserActionInterface::DeletionType>(), type);
    QCOMPARE(args.at(3).value<QWidget *>(), &window);
    QCOMPARE(configValue(QStringLiteral("veskrc"), QStringLiteral("Confirmations"), key), storedAfter);
    // Here even the file matters: veskrc may exist only if this test wrote a value to it. A
    // question about a file too large for the Trash must not create it.
    if (type == AskUserActionInterface::DeleteInsteadOfTrash) {
        QVERIFY(QFile::exists(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/veskrc")) == !stored.isEmpty());
    }
    // The dialog deletes itself once closed.
    QTRY_VERIFY(!driver.last());
}

void tst_WidgetsAskUserActionHandler::deleteRemembered()
{
    DialogDriver driver(DialogDriver::clicking(QDialogButtonBox::Yes, true));
    WidgetsAskUserActionHandler handler;
    QSignalSpy spy(&handler, &AskUserActionInterface::askUserDeleteResult);
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a")), QUrl::fromLocalFile(QStringLiteral("/tmp/b"))};
    handler.askUserDelete(urls, AskUserActionInterface::Delete, AskUserActionInterface::DefaultConfirmation);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(driver.shown(), 1);

    // The first answer was Yes with the box checked, so this request is answered from the config
    // before the call returns. That is why the count is compared without waiting and the driver
    // still reports one dialog.
    handler.askUserDelete(urls, AskUserActionInterface::Delete, AskUserActionInterface::DefaultConfirmation);
    QCOMPARE(spy.count(), 2);
    QVERIFY(spy.at(1).at(0).toBool());
    QCOMPARE(driver.shown(), 1);

    // A file too large for the Trash is still asked about.
    driver.setAction(DialogDriver::clicking(QDialogButtonBox::No));
    handler.askUserDelete(urls, AskUserActionInterface::DeleteInsteadOfTrash, AskUserActionInterface::DefaultConfirmation);
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(driver.shown(), 2);
    QVERIFY(!spy.at(2).at(0).toBool());
}

void tst_WidgetsAskUserActionHandler::deleteShownNames_data()
{
    QTest::addColumn<AskUserActionInterface::DeletionType>("type");
    QTest::addColumn<QList<QUrl>>("urls");
    // The whole text of the message. A single item is named in it, while several are only counted
    // there and named in the list instead.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttons");

    const QStringList deleteButtons{QStringLiteral("Delete Permanently"), QStringLiteral("&Cancel")};
    // A Trash URL has digits and a dash before the name. Both are cut, so "1234-foo.txt" is shown
    // as "foo.txt".
    QTest::newRow("trash entry loses its id") << AskUserActionInterface::Delete << QList<QUrl>{QUrl(QStringLiteral("trash:/1234-foo.txt"))}
                                              << QStringLiteral("Do you really want to permanently delete this item?\n\nfoo.txt\n\nThis action cannot be undone.")
                                              << QStringList() << QStringLiteral("Delete Permanently") << deleteButtons;
    // With no digits before the dash there is nothing to cut, and the path is shown whole, with
    // its slash: "/-a.txt".
    QTest::newRow("no digits, no id") << AskUserActionInterface::Trash << QList<QUrl>{QUrl(QStringLiteral("trash:/-a.txt"))}
                                      << QStringLiteral("Do you really want to move this item to the Trash?\n/-a.txt") << QStringList()
                                      << QStringLiteral("Move to Trash") << QStringList{QStringLiteral("Move to Trash"), QStringLiteral("&Cancel")};
    // Entries are cleaned one by one: "12-a%20b.txt" loses its digits and has its space decoded to
    // give "a b.txt", while the local file keeps its full path.
    QTest::newRow("several, listed") << AskUserActionInterface::Delete
                                     << QList<QUrl>{QUrl(QStringLiteral("trash:/12-a%20b.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/c d"))}
                                     << QStringLiteral("Do you really want to permanently delete these 2 items?\n\nThis action cannot be undone.")
                                     << QStringList{QStringLiteral("a b.txt"), QStringLiteral("/tmp/c d")} << QStringLiteral("Delete Permanently")
                                     << deleteButtons;
    // The URL appears neither in the message nor in a list, as the question is about everything in
    // the Trash.
    QTest::newRow("empty trash") << AskUserActionInterface::EmptyTrash << QList<QUrl>{QUrl(QStringLiteral("trash:/"))}
                                 << QStringLiteral("Do you want to permanently delete all items from the Trash?\n\nThis action cannot be undone.")
                                 << QStringList() << QStringLiteral("Delete Permanently")
                                 << QStringList{QStringLiteral("Empty Trash"), QStringLiteral("&Cancel")};
    QTest::newRow("too large, one") << AskUserActionInterface::DeleteInsteadOfTrash << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/big"))}
                                    << QStringLiteral("Moving this item to Trash failed as it is too large. Permanently delete it instead?\n\n/big\n\n"
                                                      "This action cannot be undone.")
                                    << QStringList() << QStringLiteral("Delete Permanently") << deleteButtons;
}

void tst_WidgetsAskUserActionHandler::deleteShownNames()
{
    QFETCH(AskUserActionInterface::DeletionType, type);
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, message);
    QFETCH(QStringList, listed);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttons);

    QString shown;
    QStringList shownList;
    QString shownCaption;
    QStringList shownButtons;
    DialogDriver driver([&](QDialog *dialog) {
        auto *box = qobject_cast<ZMessageDialog *>(dialog);
        QVERIFY(box);
        shown = box->text();
        shownCaption = box->windowTitle();
        shownButtons = DialogDriver::buttonTexts(dialog);
        // A list that is missing or hidden leaves shownList empty, which is what the rows with a
        // single item expect.
        if (auto *list = dialog->findChild<QListWidget *>(); list && list->isVisible()) {
            for (int i = 0; i < list->count(); ++i) {
                shownList << list->item(i)->text();
            }
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    WidgetsAskUserActionHandler handler;
    QSignalSpy spy(&handler, &AskUserActionInterface::askUserDeleteResult);
    // Forced, because a plain move to the Trash would be answered without a dialog when nothing is
    // stored, and there would be no text to read.
    handler.askUserDelete(urls, type, AskUserActionInterface::ForceConfirmation);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(shown, message);
    QCOMPARE(shownList, listed);
    // The window title may hold more than the caption, so it only has to contain it.
    QVERIFY2(shownCaption.contains(caption), qPrintable(shownCaption));
    QCOMPARE(shownButtons, buttons);
}

void tst_WidgetsAskUserActionHandler::namesShowExactly()
{
    const QString path = QStringLiteral("/tmp/") + hostileName;
    WidgetsAskUserActionHandler handler;
    // The driver writes this flag for three questions in turn. It is set back to false before each
    // later one, since a true left from the question before would hide a failure.
    bool exact = false;
    DialogDriver driver([&](QDialog *dialog) {
        exact = showsExactly(dialog, hostileName);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });

    QSignalSpy deleted(&handler, &AskUserActionInterface::askUserDeleteResult);
    handler.askUserDelete({QUrl::fromLocalFile(path)}, AskUserActionInterface::Delete, AskUserActionInterface::ForceConfirmation);
    QTRY_COMPARE(deleted.count(), 1);
    QVERIFY2(exact, "delete question");

    exact = false;
    QSignalSpy renamed(&handler, &AskUserActionInterface::askUserRenameResult);
    // There is no job behind this question or the skip question below, and both must still be
    // shown and answered.
    handler.askUserRename(nullptr, QStringLiteral("Exists"), QUrl::fromLocalFile(QStringLiteral("/tmp/src")), QUrl::fromLocalFile(path),
                          RenameDialog_Options(), quint64(-1), quint64(-1), QDateTime(), QDateTime(), QDateTime(), QDateTime());
    QTRY_COMPARE(renamed.count(), 1);
    QVERIFY2(exact, "rename question");

    exact = false;
    QSignalSpy skipped(&handler, &AskUserActionInterface::askUserSkipResult);
    // Here the name arrives inside a finished sentence rather than as a URL, so the dialog has to
    // show the error text itself unchanged.
    handler.askUserSkip(nullptr, SkipDialog_MultipleItems, QStringLiteral("Could not read ") + path);
    QTRY_COMPARE(skipped.count(), 1);
    QVERIFY2(exact, "skip question");
}

void tst_WidgetsAskUserActionHandler::messageBox_data()
{
    QTest::addColumn<AskUserActionInterface::MessageDialogType>("type");
    QTest::addColumn<int>("button"); // 0: Escape
    QTest::addColumn<bool>("check");
    // The numbers the signal carries. In these rows 1 is OK, 2 Cancel, 3 the primary action, 4 the
    // secondary one and 5 Continue.
    QTest::addColumn<int>("answer");
    // What the config holds afterwards, empty for nothing. For the questions with two actions it
    // is the answer itself, "true" for primary and "false" for secondary. For Continue and
    // Information, "false" means that the message is no longer shown.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checkBoxText");
    QTest::addColumn<QStringList>("buttons");

    const QString ask = QStringLiteral("Do not ask again");
    const QString show = QStringLiteral("Do not show this message again");
    const QStringList two{QStringLiteral("&Go"), QStringLiteral("&Stay")};
    const QStringList three{QStringLiteral("&Go"), QStringLiteral("&Stay"), QStringLiteral("&Cancel")};
    const int Yes = QDialogButtonBox::Yes;
    const int No = QDialogButtonBox::No;
    const int Ok = QDialogButtonBox::Ok;
    const int Cancel = QDialogButtonBox::Cancel;

    QTest::newRow("question, primary, kept") << AskUserActionInterface::QuestionTwoActions << Yes << true << 3 << QStringLiteral("true") << ask << two;
    QTest::newRow("question, secondary, kept") << AskUserActionInterface::QuestionTwoActions << No << true << 4 << QStringLiteral("false") << ask << two;
    QTest::newRow("question, primary, not kept") << AskUserActionInterface::QuestionTwoActions << Yes << false << 3 << QString() << ask << two;
    // Escape gives the same answer 4 as a click on the secondary button, but nothing is kept
    // although the box is checked. Only a real click may be remembered.
    QTest::newRow("question, Escape answers secondary") << AskUserActionInterface::QuestionTwoActions << 0 << true << 4 << QString() << ask << two;
    // Cancel decides nothing, so there is no answer to keep even with the box checked.
    QTest::newRow("question with cancel, Cancel kept nothing") << AskUserActionInterface::QuestionTwoActionsCancel << Cancel << true << 2 << QString() << ask << three;
    QTest::newRow("warning, secondary, kept") << AskUserActionInterface::WarningTwoActions << No << true << 4 << QStringLiteral("false") << ask << two;
    QTest::newRow("warning with cancel, primary") << AskUserActionInterface::WarningTwoActionsCancel << Yes << true << 3 << QStringLiteral("true") << ask << three;
    // Continue sits on the Yes button of the box and takes the primary text, so the driver clicks
    // Yes here and the answer is still 5.
    QTest::newRow("continue, kept") << AskUserActionInterface::WarningContinueCancel << Yes << true << 5 << QStringLiteral("false") << ask
                                    << QStringList{QStringLiteral("&Go"), QStringLiteral("&Cancel")};
    QTest::newRow("continue, Escape") << AskUserActionInterface::WarningContinueCancel << 0 << true << 2 << QString() << ask
                                      << QStringList{QStringLiteral("&Go"), QStringLiteral("&Cancel")};
    QTest::newRow("information, kept") << AskUserActionInterface::Information << Ok << true << 1 << QStringLiteral("false") << show << QStringList{QStringLiteral("&Go")};
    QTest::newRow("information, not kept") << AskUserActionInterface::Information << Ok << false << 1 << QString() << show << QStringList{QStringLiteral("&Go")};
    // The row asks for a checked box, yet no box is visible and nothing may be stored: a notice
    // has to appear each time.
    QTest::newRow("notice has no box") << AskUserActionInterface::Notice << Ok << true << 1 << QString() << QString() << QStringList{QStringLiteral("&Go")};
    QTest::newRow("error has no box") << AskUserActionInterface::Error << Ok << true << 1 << QString() << QString() << QStringList{QStringLiteral("&Go")};
}

void tst_WidgetsAskUserActionHandler::messageBox()
{
    QFETCH(AskUserActionInterface::MessageDialogType, type);
    QFETCH(int, button);
    QFETCH(bool, check);
    QFETCH(int, answer);
    QFETCH(QString, stored);
    QFETCH(QString, checkBoxText);
    QFETCH(QStringList, buttons);

    QWidget parent;
    QString shownBoxText;
    QStringList shownButtons;
    DialogDriver driver([&](QDialog *dialog) {
        QCOMPARE(dialog->parentWidget(), &parent);
        // Unlike the delete question, which is modal to its window, a message box leaves its
        // parent usable.
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QCOMPARE(qobject_cast<ZMessageDialog *>(dialog)->text(), QStringLiteral("Proceed?"));
        auto *box = dialog->findChild<QCheckBox *>();
        // Where no box is visible the text stays empty, as the rows for notices and errors expect.
        if (box && box->isVisible()) {
            shownBoxText = box->text();
        }
        shownButtons = DialogDriver::buttonTexts(dialog);
        if (button == 0) {
            DialogDriver::escaping(check)(dialog);
        } else {
            DialogDriver::clicking(QDialogButtonBox::StandardButton(button), check)(dialog);
        }
    });

    WidgetsAskUserActionHandler handler;
    QSignalSpy spy(&handler, &AskUserActionInterface::messageBoxResult);
    // A lambda, so that the second request below is the same as the first, above all in its type
    // and its key.
    auto ask = [&] {
        handler.requestUserMessageBox(type, QStringLiteral("Proceed?"), QStringLiteral("Caption"), QStringLiteral("&Go"), QStringLiteral("&Stay"),
                                      QString(), QString(), QStringLiteral("proceedKey"), QString(), MetaData(), &parent);
    };
    ask();
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), answer);
    QCOMPARE(shownBoxText, checkBoxText);
    QCOMPARE(shownButtons, buttons);
    // Message answers are kept in another file and group than the delete confirmations, under the
    // key the caller passed.
    QCOMPARE(configValue(QStringLiteral("veskslaverc"), QStringLiteral("Notification Messages"), QStringLiteral("proceedKey")), stored);

    // What was kept answers the next question at once, without a dialog.
    if (!stored.isEmpty()) {
        ask();
        // The count is compared without waiting, because a kept answer is emitted before the
        // request returns. It must be the same number that the click gave.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).first().toInt(), answer);
        QCOMPARE(driver.shown(), 1);
    }
}

void tst_WidgetsAskUserActionHandler::rememberedMessageAnswers_data()
{
    QTest::addColumn<AskUserActionInterface::MessageDialogType>("type");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("answer"); // 0: a dialog is shown

    // Upper and lower case do not matter, and "yes" and "no" count as well as "true" and "false".
    QTest::newRow("yes in capitals") << AskUserActionInterface::QuestionTwoActions << QStringLiteral("YES") << 3;
    QTest::newRow("True") << AskUserActionInterface::WarningTwoActionsCancel << QStringLiteral("True") << 3;
    QTest::newRow("no") << AskUserActionInterface::QuestionTwoActionsCancel << QStringLiteral("no") << 4;
    QTest::newRow("FALSE") << AskUserActionInterface::WarningTwoActions << QStringLiteral("FALSE") << 4;
    // A text that is neither yes nor no is not taken for an answer, so the user is asked.
    QTest::newRow("nonsense asks") << AskUserActionInterface::QuestionTwoActions << QStringLiteral("maybe") << 0;
    QTest::newRow("continue off") << AskUserActionInterface::WarningContinueCancel << QStringLiteral("false") << 5;
    // For Continue only a "false" skips the dialog. "true" means that the warning is still wanted,
    // whereas for a question with two actions it would be the answer 3.
    QTest::newRow("continue on asks") << AskUserActionInterface::WarningContinueCancel << QStringLiteral("true") << 0;
    QTest::newRow("information off") << AskUserActionInterface::Information << QStringLiteral("false") << 1;
    // The stored "false" would silence an Information, but a notice does not look at it.
    QTest::newRow("notice keeps nothing") << AskUserActionInterface::Notice << QStringLiteral("false") << 0;
}

void tst_WidgetsAskUserActionHandler::rememberedMessageAnswers()
{
    QFETCH(AskUserActionInterface::MessageDialogType, type);
    QFETCH(QString, stored);
    QFETCH(int, answer);

    setConfigValue(QStringLiteral("veskslaverc"), QStringLiteral("Notification Messages"), QStringLiteral("k"), stored);
    // Escape ends the dialog in the rows that ask; without an action the wait below would run out.
    DialogDriver driver(DialogDriver::escaping());
    WidgetsAskUserActionHandler handler;
    QSignalSpy spy(&handler, &AskUserActionInterface::messageBoxResult);
    handler.requestUserMessageBox(type, QStringLiteral("t"), QString(), QStringLiteral("a"), QStringLiteral("b"), QString(), QString(), QStringLiteral("k"),
                                  QString(), MetaData());
    if (answer) {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), answer);
        QCOMPARE(driver.shown(), 0);
    } else {
        // Which answer Escape gives depends on the type and is checked by messageBox(). Here it
        // only matters that a dialog was shown.
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(driver.shown(), 1);
    }
}

void tst_WidgetsAskUserActionHandler::unknownTypeAnswersCancel_data()
{
    // The column holds plain numbers, as these values are not enumerators the handler knows. They
    // are cast just before the call.
    QTest::addColumn<int>("type");
    QTest::newRow("0") << 0;
    QTest::newRow("10") << 10;
    QTest::newRow("-1") << -1;
}

void tst_WidgetsAskUserActionHandler::unknownTypeAnswersCancel()
{
    QFETCH(int, type);
    DialogDriver driver;
    WidgetsAskUserActionHandler handler;
    QSignalSpy spy(&handler, &AskUserActionInterface::messageBoxResult);
    // The expected warning has to be announced before the request that prints it, and the test
    // fails if it never comes. The pattern covers the whole line, such as "Unknown message dialog
    // type 10".
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unknown message dialog type %1$").arg(type)));
    handler.requestUserMessageBox(AskUserActionInterface::MessageDialogType(type), QStringLiteral("t"), QString(), QString(), QString(), QString(), QString(),
                                  QString(), QString(), MetaData());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), 2);
    // A dialog shown by a posted event would not be there yet, so the events are run before the
    // driver is asked for its count.
    QCoreApplication::processEvents();
    QCOMPARE(driver.shown(), 0);
}

void tst_WidgetsAskUserActionHandler::unknownFinishCodeAnswersCancel()
{
    DialogDriver driver([](QDialog *dialog) {
        // Ends the dialog with a code that belongs to none of its buttons. The handler must still
        // answer, with Cancel, or the asker would wait forever.
        dialog->done(12345);
    });
    WidgetsAskUserActionHandler handler;
    QSignalSpy spy(&handler, &AskUserActionInterface::messageBoxResult);
    QTest::ignoreMessage(QtWarningMsg, "Unknown message dialog result 12345");
    handler.requestUserMessageBox(AskUserActionInterface::QuestionTwoActions, QStringLiteral("t"), QString(), QStringLiteral("a"), QStringLiteral("b"),
                                  QString(), QString(), QStringLiteral("k"), QString(), MetaData());
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), 2);
    // An answer that was made up for an unknown code must not be remembered.
    QCOMPARE(configValue(QStringLiteral("veskslaverc"), QStringLiteral("Notification Messages"), QStringLiteral("k")), QString());
}

void tst_WidgetsAskUserActionHandler::sslDetails_data()
{
    QTest::addColumn<QString>("chain");
    QTest::addColumn<int>("button"); // 0: Escape
    QTest::addColumn<bool>("infoDialog");
    QTest::addColumn<int>("answer");

    QFile pem(QFINDTESTDATA("data/chain.pem"));
    QVERIFY(pem.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem.readAll(), QSsl::Pem);
    QCOMPARE(certificates.size(), 2);
    // The chain is one string of PEM texts joined by the character 0x01, the form in which the
    // handler gets it in the metadata.
    const QString chain = QString::fromUtf8(certificates.at(0).toPem()) + QChar(0x01) + QString::fromUtf8(certificates.at(1).toPem());

    // An empty chain is not a corrupt one: the details dialog is still shown.
    QTest::newRow("empty chain") << QString() << 0 << true << 2;
    QTest::newRow("two certificates") << chain << 0 << true << 2;
    QTest::newRow("corrupt, OK") << QStringLiteral("not a certificate") << int(QDialogButtonBox::Ok) << false << 1;
    // The one-button message ends with OK however it is closed.
    QTest::newRow("good then corrupt, Escape") << chain + QChar(0x01) + QStringLiteral("junk") << 0 << false << 1;
}

void tst_WidgetsAskUserActionHandler::sslDetails()
{
    QFETCH(QString, chain);
    QFETCH(int, button);
    QFETCH(bool, infoDialog);
    QFETCH(int, answer);

    bool wasInfo = false;
    QString text;
    DialogDriver driver([&](QDialog *dialog) {
        wasInfo = qobject_cast<ZSslInfoDialog *>(dialog);
        // Only the message about a corrupt chain is a ZMessageDialog. For the details dialog the
        // text stays empty and is not compared.
        if (auto *box = qobject_cast<ZMessageDialog *>(dialog)) {
            text = box->text();
        }
        if (button == 0) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            DialogDriver::clicking(QDialogButtonBox::StandardButton(button))(dialog);
        }
    });
    WidgetsAskUserActionHandler handler;
    QSignalSpy spy(&handler, &AskUserActionInterface::messageBoxResult);
    MetaData metaData;
    metaData.insert(QStringLiteral("ssl_peer_chain"), chain);
    // Not a number on purpose: a bit count that cannot be read must not keep the dialog from being
    // shown.
    metaData.insert(QStringLiteral("ssl_cipher_bits"), QStringLiteral("lots"));
    handler.requestUserMessageBox(AskUserActionInterface::SslInfo, QStringLiteral("example.test"), QString(), QString(), QString(), QString(), QString(),
                                  QString(), QString(), metaData);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(driver.shown(), 1);
    QCOMPARE(wasInfo, infoDialog);
    if (!infoDialog) {
        QCOMPARE(text, QStringLiteral("The peer SSL certificate chain appears to be corrupt."));
    }
    QCOMPARE(spy.first().first().toInt(), answer);
    QTRY_VERIFY(!driver.last());
}

void tst_WidgetsAskUserActionHandler::sslMetaDataParsing_data()
{
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QString>("usedBits");
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<int>("certificates");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<int>("usedBitsRead");
    QTest::addColumn<int>("bitsRead");
    // The number of error lists, one for each line of the error text, and not the number of
    // errors.
    QTest::addColumn<int>("errorLists");

    QFile pem(QFINDTESTDATA("data/chain.pem"));
    QVERIFY(pem.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem.readAll(), QSsl::Pem);
    const QString one = QString::fromUtf8(certificates.at(0).toPem());
    const QChar sep(0x01);

    // An empty chain counts as decoded, since nothing in it failed. The empty error text still
    // gives one list, because splitting an empty text yields one empty part.
    QTest::newRow("nothing") << QString() << QString() << QString() << QString() << 0 << true << 0 << 0 << 1;
    // The separators at the start, in the middle and at the end leave empty parts, which are
    // dropped, so two certificates remain. Empty error lines are kept: "1\t2", an empty line and
    // "3" make three lists.
    QTest::newRow("empty parts dropped") << (sep + one + sep + sep + one + sep) << QStringLiteral("128") << QStringLiteral("256")
                                         << QStringLiteral("1\t2\n\n3") << 2 << true << 128 << 256 << 3;
    // Reading ends at "x". The certificate before it is kept, the good one after it is not
    // reached, and the chain is marked as not decoded.
    QTest::newRow("stops at the bad part") << (one + sep + QStringLiteral("x") + sep + one) << QString() << QString() << QString() << 1 << false << 0 << 0 << 1;
    // "12abc" is not read as 12 and a negative count is not accepted; both become 0. The error
    // line still gives its one list although "zz" is no number.
    QTest::newRow("bad bit counts") << QString() << QStringLiteral("12abc") << QStringLiteral("-40") << QStringLiteral("zz\t7") << 0 << true << 0 << 0 << 1;
    // A number that does not fit becomes 0 rather than some wrapped value, while the space before
    // 64 does no harm.
    QTest::newRow("too large a count") << QString() << QStringLiteral("99999999999999999999") << QStringLiteral(" 64") << QString() << 0 << true << 0 << 64 << 1;
}

void tst_WidgetsAskUserActionHandler::sslMetaDataParsing()
{
    QFETCH(QString, chain);
    QFETCH(QString, usedBits);
    QFETCH(QString, bits);
    QFETCH(QString, errors);
    QFETCH(int, certificates);
    QFETCH(bool, decoded);
    QFETCH(int, usedBitsRead);
    QFETCH(int, bitsRead);
    QFETCH(int, errorLists);

    MetaData metaData;
    metaData.insert(QStringLiteral("ssl_peer_chain"), chain);
    metaData.insert(QStringLiteral("ssl_cipher_used_bits"), usedBits);
    metaData.insert(QStringLiteral("ssl_cipher_bits"), bits);
    metaData.insert(QStringLiteral("ssl_cert_errors"), errors);
    metaData.insert(QStringLiteral("ssl_peer_ip"), QStringLiteral("192.0.2.1"));
    // The parser is called directly, without a handler or a dialog, so its fields can be compared
    // one by one.
    const SslConnectionDetails details = SslConnectionDetails::fromMetaData(metaData);
    QCOMPARE(details.chain.size(), certificates);
    QCOMPARE(details.chainDecoded, decoded);
    QCOMPARE(details.usedBits, usedBitsRead);
    QCOMPARE(details.bits, bitsRead);
    QCOMPARE(details.certificateErrors.size(), errorLists);
    QCOMPARE(details.peerIp, QStringLiteral("192.0.2.1"));
}

void tst_WidgetsAskUserActionHandler::renameThroughDelegate()
{
    // The way a job reaches the handler: the only child of its delegate.
    auto *job = new TestJob;
    auto *delegate = new ZJobUiDelegate;
    auto *handler = new WidgetsAskUserActionHandler(delegate);
    job->setUiDelegate(delegate);
    // The lookup starts from the job and has to find this very handler through the delegate, which
    // is the handler's parent.
    QCOMPARE(findAskUserActionInterface(job), handler);

    QTemporaryDir dir;
    const QUrl dest = QUrl::fromLocalFile(dir.filePath(QStringLiteral("taken")));
    DialogDriver driver([](QDialog *dialog) {
        QAbstractButton *overwrite = nullptr;
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
            // The mnemonic mark may stand before any letter of the text, so it is removed before
            // comparing.
            if (b->text().remove(QLatin1Char('&')) == QLatin1String("Overwrite")) {
                overwrite = b;
            }
        }
        QVERIFY(overwrite);
        overwrite->click();
    });
    QSignalSpy spy(handler, &AskUserActionInterface::askUserRenameResult);
    handler->askUserRename(job, QStringLiteral("File Already Exists"), QUrl::fromLocalFile(dir.filePath(QStringLiteral("src"))), dest,
                           RenameDialog_OfferOverwrite, 10, 20, QDateTime(), QDateTime(), QDateTime(), QDateTime());
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).value<RenameDialog_Result>(), AnswerOverwrite);
    // The signal carries the result, the destination and then the job. The pointer lets the asker
    // tell its own answer from those of others.
    QCOMPARE(jobOf(spy.first().at(2)), job);
    job->finishNow();
}

void tst_WidgetsAskUserActionHandler::renameJobFinishesFirst()
{
    auto *job = new TestJob;
    WidgetsAskUserActionHandler handler;
    QTemporaryDir dir;
    const QUrl dest = QUrl::fromLocalFile(dir.filePath(QStringLiteral("taken")));
    // The job ends while its dialog is open, and no button is pressed. The handler has to notice
    // this and answer in place of the user.
    DialogDriver driver([job](QDialog *) {
        job->finishNow();
    });
    QSignalSpy spy(&handler, &AskUserActionInterface::askUserRenameResult);
    handler.askUserRename(job, QStringLiteral("Exists"), QUrl::fromLocalFile(dir.filePath(QStringLiteral("src"))), dest, RenameDialog_OfferOverwrite, 1, 2,
                          QDateTime(), QDateTime(), QDateTime(), QDateTime());
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).value<RenameDialog_Result>(), AnswerCancel);
    // The destination comes back unchanged, as a cancelled question brings no new name.
    QCOMPARE(spy.first().at(1).toUrl(), dest);
    // The job may already be deleted at this point, so only its address is compared.
    QCOMPARE(jobOf(spy.first().at(2)), static_cast<ZJob *>(job));
    QTRY_VERIFY(!driver.last());
}

void tst_WidgetsAskUserActionHandler::skipAnswers()
{
    auto *job = new TestJob;
    WidgetsAskUserActionHandler handler;
    DialogDriver driver([](QDialog *dialog) {
        // The button is found by its text, because skip buttons are not among the standard ones a
        // dialog box knows.
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == QLatin1String("Skip All")) {
                b->click();
            }
        }
    });
    QSignalSpy spy(&handler, &AskUserActionInterface::askUserSkipResult);
    handler.askUserSkip(job, SkipDialog_MultipleItems, QStringLiteral("Could not read"));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).value<SkipDialog_Result>(), AnswerAutoSkip);
    QCOMPARE(jobOf(spy.first().at(1)), static_cast<ZJob *>(job));

    // The job ending first answers Cancel.
    driver.setAction([job](QDialog *) {
        job->finishNow();
    });
    handler.askUserSkip(job, SkipDialog_MultipleItems, QStringLiteral("Could not read"));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<SkipDialog_Result>(), AnswerCancel);
}

void tst_WidgetsAskUserActionHandler::questionWindow_data()
{
    QTest::addColumn<bool>("jobWindow");
    QTest::addColumn<bool>("handlerWindow");
    QTest::addColumn<bool>("messageParent");
    // The object name of the window that should be the dialog's parent, since names are easier to
    // read in a failure than addresses.
    QTest::addColumn<QString>("expectedRename");
    QTest::addColumn<QString>("expectedMessage");

    // With every window set, the nearest one wins: the job's own for the rename question, and the
    // parent passed along for the message.
    QTest::newRow("all set") << true << true << true << "job" << "parent";
    // With neither a job window nor a parent, both questions fall back to the window set on the
    // handler, although another window is active.
    QTest::newRow("handler's window") << false << true << false << "handler" << "handler";
    QTest::newRow("active window") << false << false << false << "active" << "active";
}

void tst_WidgetsAskUserActionHandler::questionWindow()
{
    QFETCH(bool, jobWindow);
    QFETCH(bool, handlerWindow);
    QFETCH(bool, messageParent);
    QFETCH(QString, expectedRename);
    QFETCH(QString, expectedMessage);

    QWidget job_w, handler_w, parent_w, active_w;
    job_w.setObjectName(QStringLiteral("job"));
    handler_w.setObjectName(QStringLiteral("handler"));
    parent_w.setObjectName(QStringLiteral("parent"));
    active_w.setObjectName(QStringLiteral("active"));
    // Only a visible window can become active, and the last row depends on there being an active
    // one.
    active_w.show();
    QApplication::setActiveWindow(&active_w);
    QTRY_COMPARE(QApplication::activeWindow(), &active_w);

    auto *job = new TestJob;
    if (jobWindow) {
        ZJobWidgets::setWindow(job, &job_w);
    }
    WidgetsAskUserActionHandler handler;
    if (handlerWindow) {
        handler.setWindow(&handler_w);
    }
    QString parentName;
    DialogDriver driver([&](QDialog *dialog) {
        parentName = dialog->parentWidget() ? dialog->parentWidget()->objectName() : QString();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QSignalSpy renamed(&handler, &AskUserActionInterface::askUserRenameResult);
    handler.askUserRename(job, QStringLiteral("t"), QUrl::fromLocalFile(QStringLiteral("/tmp/s")), QUrl::fromLocalFile(QStringLiteral("/tmp/d")),
                          RenameDialog_Options(), 1, 2, QDateTime(), QDateTime(), QDateTime(), QDateTime());
    QTRY_COMPARE(renamed.count(), 1);
    QCOMPARE(parentName, expectedRename);

    // The rename dialog may have taken the activation with it when it closed, so it is given back
    // before the second question. Otherwise the "active" row could find no window.
    QApplication::setActiveWindow(&active_w);
    QTRY_COMPARE(QApplication::activeWindow(), &active_w);
    QSignalSpy answered(&handler, &AskUserActionInterface::messageBoxResult);
    handler.requestUserMessageBox(AskUserActionInterface::Error, QStringLiteral("t"), QString(), QString(), QString(), QString(), QString(), QString(),
                                  QString(), MetaData(), messageParent ? &parent_w : nullptr);
    QTRY_COMPARE(answered.count(), 1);
    QCOMPARE(parentName, expectedMessage);
    job->finishNow();
}

void tst_WidgetsAskUserActionHandler::requestFromThread()
{
    WidgetsAskUserActionHandler handler;
    QThread *dialogThread = nullptr;
    DialogDriver driver([&](QDialog *dialog) {
        // Noted inside the action so that the test can prove the dialog lives in the GUI thread,
        // even though another thread asked.
        dialogThread = dialog->thread();
        DialogDriver::clicking(QDialogButtonBox::Yes, true)(dialog);
    });
    QSignalSpy spy(&handler, &AskUserActionInterface::messageBoxResult);
    QThread *asker = QThread::create([&handler] {
        handler.requestUserMessageBox(AskUserActionInterface::QuestionTwoActions, QStringLiteral("From a thread"), QString(), QStringLiteral("a"),
                                      QStringLiteral("b"), QString(), QString(), QStringLiteral("threadKey"), QString(), MetaData());
    });
    asker->start();
    // The wait keeps the event loop of the GUI thread running, which the dialog needs in order to
    // appear and be answered.
    QTRY_COMPARE(spy.count(), 1);
    // A QThread must not be destroyed while it runs, so it is waited for before the delete.
    QVERIFY(asker->wait());
    delete asker;
    QCOMPARE(dialogThread, qApp->thread());
    QCOMPARE(spy.first().first().toInt(), 3);

    // The answer stored from the GUI thread is seen by the next thread.
    int immediate = 0;
    QThread *second = QThread::create([&handler, &immediate] {
        QObject receiver;
        // The direct connection runs the lambda in the thread that emits. The second thread has no
        // event loop, so a queued call would never arrive. The receiver dies with the thread
        // function, so a value set here proves that the answer came during the request.
        QObject::connect(&handler, &AskUserActionInterface::messageBoxResult, &receiver, [&immediate](int r) {
            immediate = r;
        }, Qt::DirectConnection);
        handler.requestUserMessageBox(AskUserActionInterface::QuestionTwoActions, QStringLiteral("Again"), QString(), QStringLiteral("a"),
                                      QStringLiteral("b"), QString(), QString(), QStringLiteral("threadKey"), QString(), MetaData());
    });
    second->start();
    QVERIFY(second->wait());
    delete second;
    // Reading the variable is free of a race because the thread that wrote it has ended. The 3 is
    // the primary action chosen in the first dialog, and no second dialog was shown.
    QCOMPARE(immediate, 3);
    QCOMPARE(driver.shown(), 1);
}

void tst_WidgetsAskUserActionHandler::jobGoneBeforePost()
{
    WidgetsAskUserActionHandler handler;
    DialogDriver driver(DialogDriver::escaping());
    QSignalSpy renamed(&handler, &AskUserActionInterface::askUserRenameResult);
    QSignalSpy skipped(&handler, &AskUserActionInterface::askUserSkipResult);
    auto *job = new TestJob;
    // Asked from a worker thread; the job goes before the GUI thread gets
    // to the question.
    QThread *asker = QThread::create([&handler, job] {
        handler.askUserRename(job, QStringLiteral("t"), QUrl::fromLocalFile(QStringLiteral("/tmp/s")), QUrl::fromLocalFile(QStringLiteral("/tmp/d")),
                              RenameDialog_Options(), 1, 2, QDateTime(), QDateTime(), QDateTime(), QDateTime());
        handler.askUserSkip(job, SkipDialog_Options(), QStringLiteral("e"));
    });
    asker->start();
    // This blocks the GUI thread without running its events, so both questions are still pending
    // when the job is deleted below.
    QVERIFY(asker->wait());
    delete asker;
    delete job;
    // Gives the pending questions time to be handled. Nothing is expected to happen, so there is
    // no condition to wait for.
    QTest::qWait(50);
    QCOMPARE(driver.shown(), 0);
    // Nobody is left to hear an answer, so none is sent. That differs from a job that finishes
    // while its dialog is open, which is answered with Cancel.
    QCOMPARE(renamed.count(), 0);
    QCOMPARE(skipped.count(), 0);

    // A null job is a question like any other.
    handler.askUserSkip(nullptr, SkipDialog_Options(), QStringLiteral("e"));
    QTRY_COMPARE(skipped.count(), 1);
    QCOMPARE(jobOf(skipped.first().at(1)), nullptr);
}

void tst_WidgetsAskUserActionHandler::parentGoneBeforePost()
{
    WidgetsAskUserActionHandler handler;
    // A marker that is never followed as a pointer. It differs from null, so finding null later
    // proves that the action ran and that the dialog had no parent.
    QWidget *parentOfDialog = reinterpret_cast<QWidget *>(1);
    DialogDriver driver([&](QDialog *dialog) {
        parentOfDialog = dialog->parentWidget();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QSignalSpy spy(&handler, &AskUserActionInterface::askUserDeleteResult);
    auto *parent = new QWidget;
    QThread *asker = QThread::create([&handler, parent] {
        handler.askUserDelete({QUrl::fromLocalFile(QStringLiteral("/tmp/x"))}, AskUserActionInterface::Delete, AskUserActionInterface::ForceConfirmation,
                              parent);
    });
    asker->start();
    QVERIFY(asker->wait());
    delete asker;
    // The thread has ended but its question has not been shown yet, so the parent vanishes between
    // the request and the dialog.
    delete parent;
    QTRY_COMPARE(spy.count(), 1);
    // Unlike a vanished job, a vanished parent does not drop the question. It is asked without a
    // parent and answered as usual.
    QCOMPARE(parentOfDialog, nullptr);
    QVERIFY(!spy.first().at(0).toBool());
    // The signal must carry null here, and not the address of the deleted window.
    QCOMPARE(spy.first().at(3).value<QWidget *>(), nullptr);
}

// The half of withoutQApplication() that runs in a child process whose
// application object is a QCoreApplication.
static int runWithoutWidgets()
{
    // The count of failed checks becomes the exit code of the child, and the texts go to standard
    // error, where the parent test picks them up.
    int failures = 0;
    auto expect = [&failures](bool ok, const char *what) {
        if (!ok) {
            fprintf(stderr, "FAIL: %s\n", what);
            ++failures;
        }
    };
    // initTestCase() does not run in the child, so the types are registered here again before the
    // spies are made.
    qRegisterMetaType<Vesk::RenameDialog_Result>("Vesk::RenameDialog_Result");
    qRegisterMetaType<Vesk::RenameDialog_Result>("Vesk::SkipDialog_Result");
    qRegisterMetaType<ZJob *>();
    qRegisterMetaType<Vesk::AskUserActionInterface::DeletionType>();
    WidgetsAskUserActionHandler handler;
    QSignalSpy renamed(&handler, &AskUserActionInterface::askUserRenameResult);
    QSignalSpy skipped(&handler, &AskUserActionInterface::askUserSkipResult);
    QSignalSpy deleted(&handler, &AskUserActionInterface::askUserDeleteResult);
    QSignalSpy boxed(&handler, &AskUserActionInterface::messageBoxResult);
    TestJob job;
    handler.askUserRename(&job, QStringLiteral("t"), QUrl::fromLocalFile(QStringLiteral("/tmp/s")), QUrl::fromLocalFile(QStringLiteral("/tmp/d")),
                          RenameDialog_Options(), 1, 2, QDateTime(), QDateTime(), QDateTime(), QDateTime());
    // The events have not run since the request, so the answer must have been given during the
    // call. The count is tested first, as first() must not be called on an empty spy.
    expect(renamed.count() == 1 && renamed.first().at(0).value<RenameDialog_Result>() == AnswerCancel, "rename answers Cancel at once");
    handler.askUserSkip(&job, SkipDialog_Options(), QStringLiteral("e"));
    expect(skipped.count() == 1 && skipped.first().at(0).value<SkipDialog_Result>() == AnswerCancel, "skip answers Cancel at once");
    handler.askUserDelete({QUrl::fromLocalFile(QStringLiteral("/tmp/x"))}, AskUserActionInterface::Delete, AskUserActionInterface::DefaultConfirmation);
    expect(deleted.count() == 1 && !deleted.first().at(0).toBool(), "delete is not allowed");
    handler.requestUserMessageBox(AskUserActionInterface::QuestionTwoActions, QStringLiteral("t"), QString(), QString(), QString(), QString(), QString(),
                                  QString(), QString(), MetaData());
    handler.requestUserMessageBox(AskUserActionInterface::SslInfo, QStringLiteral("t"), QString(), QString(), QString(), QString(), QString(), QString(),
                                  QString(), MetaData());
    // Both message requests are checked together, the SSL one included: each must have answered 2,
    // which is Cancel.
    expect(boxed.count() == 2 && boxed.at(0).first().toInt() == 2 && boxed.at(1).first().toInt() == 2, "message boxes answer Cancel");
    // A dialog posted anyway would abort here: widgets need a QApplication.
    QCoreApplication::processEvents();
    return failures;
}

void tst_WidgetsAskUserActionHandler::withoutQApplication()
{
    QProcess child;
    // The child starts from a copy of the current environment, so that settings the test run
    // depends on carry over, and only the switch read by main() is added.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_TEST_WITHOUT_WIDGETS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Starts this same executable. Only one application object can exist in a process, and this
    // one already has a QApplication.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    const QByteArray errors = child.readAllStandardError();
    // A crash and a failed check both end up here, and the child's error output is shown as the
    // reason.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, errors.constData());
    // One warning a request, five requests.
    QCOMPARE(errors.count("Cannot show a dialog without a QApplication"), 5);
}

int main(int argc, char **argv)
{
    // Comes before either application object is made, so the child runs in the same test
    // environment as the parent.
    VeskTest::setupTestEnvironment();
    // The choice has to be made before any application object exists, which is why main() is
    // written out here instead of coming from a macro.
    if (qEnvironmentVariableIsSet("VESK_TEST_WITHOUT_WIDGETS")) {
        QCoreApplication app(argc, argv);
        return runWithoutWidgets();
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_WidgetsAskUserActionHandler tc;
    // Tells Qt Test where this source file lies, so that QFINDTESTDATA can find data/chain.pem
    // beside it. It has to come before the tests run.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_widgetsaskuseractionhandler.moc"
