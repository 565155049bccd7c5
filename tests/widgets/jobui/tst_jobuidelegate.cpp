// The widget job UI delegate: which handlers it keeps and makes, the window
// it gives them, the synchronous questions driven through real dialogs
// offscreen (what is asked, what each answer returns, where "Do not ask
// again" ends up), the clipboard services, and a factory and delegate that
// take themselves out of the core library when they go.

#include "dialogdriver.h"
#include "jobuidelegate.h"
#include "jobuitestsupport.h"
#include "jobuidelegate_p.h"
#include "metadata.h"
#include "openorexecutefileinterface.h"
#include "openwithhandlerinterface.h"
#include "renamedialog.h"
#include "skipdialog.h"
#include "untrustedprogramhandlerinterface.h"
#include "vesktest.h"
#include "widgetsaskuseractionhandler.h"
#include "widgetsopenorexecutefilehandler.h"
#include "widgetsopenwithhandler.h"
#include "widgetsuntrustedprogramhandler.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zjob.h"
#include "zjobwidgets.h"
#include "zmessagebox.h"
#include "zmessagedialog.h"
#include "zsqueezedtextlabel.h"
#include "zsslinfodialog.h"

#include "filecopyjob.h"
#include "job.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QThread>

using namespace Vesk;
using namespace JobUiTestSupport;

// Test data columns keep their values in QVariant, which has to know these enumerations. The macro
// must stand outside any namespace.
Q_DECLARE_METATYPE(Vesk::JobUiDelegateExtension::DeletionType)
Q_DECLARE_METATYPE(Vesk::JobUiDelegateExtension::ConfirmationType)
Q_DECLARE_METATYPE(Vesk::JobUiDelegateExtension::MessageBoxType)

namespace
{
// Runs the delegate's question @p ask with @p action answering its dialog.
// Fails when a dialog is still open afterwards.
template<typename Ask>
auto answered(DialogDriver::Action action, Ask ask, int *shown = nullptr)
{
    // The driver must exist before ask() runs, because the question does not return until its
    // dialog has been answered. The action therefore runs in the middle of ask().
    DialogDriver driver(std::move(action));
    auto result = ask();
    // The driver is new for this call, so the count covers this question alone and overwrites what
    // an earlier call left in the same variable.
    if (shown) {
        *shown = driver.shown();
    }
    return result;
}

// Behaves like the default handler but is a class of its own, which lets a test hand one in and
// recognise it by its pointer.
class OtherAskUser : public WidgetsAskUserActionHandler
{
    Q_OBJECT
public:
    using WidgetsAskUserActionHandler::WidgetsAskUserActionHandler;
};

// Implements the interface without being a WidgetsUntrustedProgramHandler, so a search for that
// class tells whether the delegate made its default as well.
class PlainUntrusted : public UntrustedProgramHandlerInterface
{
    Q_OBJECT
public:
    using UntrustedProgramHandlerInterface::UntrustedProgramHandlerInterface;
};

// Makes no delegates. The tests install it and compare its address to see which factory the core
// library holds.
class OtherFactory : public JobUiDelegateFactoryV2
{
public:
    ZJobUiDelegate *newJobUiDelegate() const override
    {
        return nullptr;
    }
    ZJobUiDelegate *newJobUiDelegate(ZJobUiDelegate::Flags, QWidget *) const override
    {
        return nullptr;
    }
};

}

// The tests share no members. What could carry over from one to the next is the configuration,
// open dialogs and the core library's defaults, so the first two are cleared around each test and
// the third is restored by the test that changes it.
class tst_JobUiDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Registration lets ZJob pointers travel through QVariant and queued signals.
        qRegisterMetaType<ZJob *>();
    }
    void init()
    {
        // Qt Test calls init before each data row, so an answer stored by one row cannot silence
        // the dialog the next one waits for.
        clearConfig();
    }
    void cleanup()
    {
        // Also runs after a row that failed halfway, whose dialog would otherwise still be there
        // for the next one.
        deleteDialogs();
    }
    void cleanupTestCase()
    {
        QVERIFY(finishLineEditFades());
    }

    void handlersFromIfaces();
    void windowReachesEveryHandler();
    void extensionCast();

    void deleteConfirmation_data();
    void deleteConfirmation();
    void deleteShownNames_data();
    void deleteShownNames();
    void deleteDontAskAgainMovesIntoVeskrc();

    void renameAnswers_data();
    void renameAnswers();
    void skipAnswers_data();
    void skipAnswers();

    void messageBox_data();
    void messageBox();
    void messageBoxRemembered();
    void unknownMessageBoxType();
    void questionsFromAnotherThread();
    void sslDetails_data();
    void sslDetails();

    void clipboardUpdater();
    void goneFactoryAndDelegateLeaveTheCoreLibrary();
};

// Handlers are children of the delegate, so each block builds a delegate from a different list and
// reads from its children what was kept and what was made.
void tst_JobUiDelegate::handlersFromIfaces()
{
    {
        JobUiDelegate delegate;
        // Without a list, the children are the default handlers and nothing else.
        QCOMPARE(childClasses(&delegate), defaultHandlerClasses);
    }
    {
        // A custom handler is kept and adopted; only the three others are made.
        auto *custom = new OtherAskUser;
        JobUiDelegate delegate(JobUiDelegate::Version::V2, {}, nullptr, {custom});
        QCOMPARE(custom->parent(), &delegate);
        // The custom handler and the three made for the remaining interfaces give 4. A default
        // ask-user handler made in spite of the custom one would give 5.
        QCOMPARE(delegate.children().size(), 4);
        // The search goes by interface, so it would also find a default handler standing next to
        // the custom one.
        QCOMPARE(delegate.findChildren<AskUserActionInterface *>(QString(), Qt::FindDirectChildrenOnly), QList<AskUserActionInterface *>{custom});
        QVERIFY(delegate.findChild<WidgetsOpenWithHandler *>(QString(), Qt::FindDirectChildrenOnly));
    }
    {
        // Of two objects for one interface the later is used; the earlier
        // stays a child. An object of no interface is only adopted.
        QObject *bystander = new QObject;
        auto *earlier = new PlainUntrusted;
        auto *later = new PlainUntrusted;
        // The order of the list matters here: both handlers serve the same interface, with the
        // bystander between them.
        JobUiDelegate delegate(JobUiDelegate::Version::V2, ZJobUiDelegate::AutoHandlingEnabled, nullptr, {earlier, bystander, later});
        QCOMPARE(bystander->parent(), &delegate);
        QCOMPARE(earlier->parent(), &delegate);
        QCOMPARE(later->parent(), &delegate);
        // Three objects were handed in and three defaults made, for ask-user, open-with and
        // open-or-execute. The untrusted-program interface is already served, so no fourth default
        // is added.
        QCOMPARE(delegate.children().size(), 6);
        QVERIFY(!delegate.findChild<WidgetsUntrustedProgramHandler *>());
        QVERIFY(delegate.isAutoErrorHandlingEnabled());
        // A handler deleted by its owner is no longer asked for its window.
        delete later;
        QWidget window;
        // There is no result to compare: the call passes the window on to the handlers and must
        // not reach the one that has just been deleted.
        delegate.setWindow(&window);
    }
}

// The window set on a delegate is where each of its four handlers shows
// its dialog when the question brings none.
void tst_JobUiDelegate::windowReachesEveryHandler()
{
    QWidget window;
    QWidget other;
    // The constructor gets a different window from the one set later. A handler that remembered
    // the first window would show its dialog on the wrong parent and fail below.
    JobUiDelegate delegate(ZJobUiDelegate::AutoHandlingEnabled, &other);
    QCOMPARE(delegate.window(), &other);
    delegate.setWindow(&window);
    QCOMPARE(delegate.window(), &window);

    // One driver closes the dialogs of all four questions, so its count keeps growing and each
    // check has to compare with the count before its own question.
    DialogDriver driver(DialogDriver::escaping());
    // The handlers may show their dialog after the call has returned, so this waits until the
    // count has gone up by one. It gives false when no dialog comes in time or when the dialog has
    // another parent.
    auto dialogOnWindow = [&](const std::function<void()> &ask) {
        const int before = driver.shown();
        ask();
        if (!QTest::qWaitFor([&] {
                return driver.shown() == before + 1;
            })) {
            return false;
        }
        // The dialog is tested for null before its parent is read.
        return driver.last() && driver.last()->parentWidget() == &window;
    };
    // A failing QVERIFY2 inside a lambda leaves just the lambda. The test is marked as failed
    // under the handler's name, and the remaining handlers are still tried.
    auto expectDialogOn = [&](const char *what, const std::function<void()> &ask) {
        QVERIFY2(dialogOnWindow(ask), what);
    };
    expectDialogOn("ask-user", [&] {
        // The null parent at the end leaves the delegate's window as the place to show the box.
        // The three questions below pass a null job for the same reason.
        delegate.findChild<WidgetsAskUserActionHandler *>()->requestUserMessageBox(AskUserActionInterface::Information,
                                                                                   QStringLiteral("hello"),
                                                                                   QString(),
                                                                                   QString(),
                                                                                   QString(),
                                                                                   QString(),
                                                                                   QString(),
                                                                                   QString(),
                                                                                   QString(),
                                                                                   MetaData(),
                                                                                   nullptr);
    });
    expectDialogOn("untrusted", [&] {
        delegate.findChild<WidgetsUntrustedProgramHandler *>()->showUntrustedProgramWarning(nullptr, QStringLiteral("program"));
    });
    expectDialogOn("open-with", [&] {
        delegate.findChild<WidgetsOpenWithHandler *>()->promptUserForApplication(nullptr,
                                                                                 {QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))},
                                                                                 QStringLiteral("text/plain"));
    });
    expectDialogOn("open-or-execute", [&] {
        delegate.findChild<WidgetsOpenOrExecuteFileHandler *>()->promptUserOpenOrExecute(nullptr, QStringLiteral("application/x-shellscript"));
    });
}

// The extension is a second base class and not a QObject, so a cast from a QObject pointer works
// only if the delegate's meta-object knows the interface.
void tst_JobUiDelegate::extensionCast()
{
    JobUiDelegate delegate;
    QObject *object = &delegate;
    JobUiDelegateExtension *extension = qobject_cast<JobUiDelegateExtension *>(object);
    // The comparison is with the address of the extension part, which can differ from the address
    // of the QObject part of the same delegate.
    QCOMPARE(extension, static_cast<JobUiDelegateExtension *>(&delegate));
    // The cast by name must lead to the same part, for callers that have the interface name and
    // not the type.
    QCOMPARE(object->qt_metacast("JobUiDelegateExtension"), static_cast<void *>(extension));
    QObject plain;
    // An object without the interface gives null instead of a wrong pointer.
    QVERIFY(!qobject_cast<JobUiDelegateExtension *>(&plain));
}

void tst_JobUiDelegate::deleteConfirmation_data()
{
    // The type as a number: one row gives a value the enumeration lacks.
    QTest::addColumn<int>("typeValue");
    QTest::addColumn<JobUiDelegateExtension::ConfirmationType>("confirmation");
    // The entry under "Confirmations" in veskrc. It is empty for the row whose type has no entry
    // of its own.
    QTest::addColumn<QString>("key");
    // The entry's text before the question; empty means that nothing is stored.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("urlCount");
    // Tells whether a dialog must appear. When it is false, pressContinue plays no part and the
    // three text columns stay empty.
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("pressContinue");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("continueText");
    QTest::addColumn<QString>("message");

    const auto Def = JobUiDelegateExtension::DefaultConfirmation;
    const auto Force = JobUiDelegateExtension::ForceConfirmation;
    const int Del = JobUiDelegateExtension::Delete;
    const int Trash = JobUiDelegateExtension::Trash;
    const int Empty = JobUiDelegateExtension::EmptyTrash;
    const QString del = QStringLiteral("ConfirmDelete");
    const QString trash = QStringLiteral("ConfirmTrash");
    const QString empty = QStringLiteral("ConfirmEmptyTrash");
    const QString t = QStringLiteral("true");
    const QString f = QStringLiteral("false");
    const QString deleteCaption = QStringLiteral("Delete Permanently");
    const QString trashCaption = QStringLiteral("Move to Trash");
    // One item is named in the text itself. With two or more the text gives the number, and the
    // names go into a list that deleteConfirmation checks separately.
    const QString deleteOne = QStringLiteral("Do you really want to permanently delete this item?\n/tmp/a0.txt\n\nThis action cannot be undone.");
    const QString deleteTwo = QStringLiteral("Do you really want to permanently delete these 2 items?\n\nThis action cannot be undone.");
    const QString trashOne = QStringLiteral("Do you really want to move this item to the Trash?\n/tmp/a0.txt");
    const QString trashTwo = QStringLiteral("Do you really want to move these 2 items to the Trash?");
    const QString emptyAll = QStringLiteral("Do you want to permanently delete all items from the Trash?\n\nThis action cannot be undone.");

    // The defaults differ by kind. With nothing stored, moving to the Trash goes ahead without a
    // dialog, while deleting and emptying the Trash ask first.
    QTest::newRow("trash, nothing stored: at once") << Trash << Def << trash << QString() << 1 << false << false << true << QString() << QString() << QString();
    QTest::newRow("trash turned on, one") << Trash << Def << trash << t << 1 << true << true << true << trashCaption << trashCaption << trashOne;
    QTest::newRow("trash turned on, two, cancelled") << Trash << Def << trash << t << 2 << true << false << false << trashCaption << trashCaption << trashTwo;
    // Forcing outranks a stored "false", which would otherwise let the action through without a
    // dialog, as in the row "delete turned off: at once".
    QTest::newRow("trash forced though off") << Trash << Force << trash << f << 1 << true << true << true << trashCaption << trashCaption << trashOne;
    QTest::newRow("delete asks by default") << Del << Def << del << QString() << 1 << true << true << true << deleteCaption << deleteCaption << deleteOne;
    QTest::newRow("delete, two, cancelled") << Del << Def << del << t << 2 << true << false << false << deleteCaption << deleteCaption << deleteTwo;
    QTest::newRow("delete turned off: at once") << Del << Def << del << f << 1 << false << false << true << QString() << QString() << QString();
    QTest::newRow("delete forced though off") << Del << Force << del << f << 1 << true << false << false << deleteCaption << deleteCaption << deleteOne;
    // Three URLs are passed, yet the text speaks of all items and gives no number. The caption is
    // shared with deleting, but the button has its own text.
    QTest::newRow("empty trash asks by default") << Empty << Def << empty << QString() << 3 << true << true << true << deleteCaption << QStringLiteral("Empty Trash") << emptyAll;
    QTest::newRow("empty trash turned off") << Empty << Def << empty << f << 3 << false << false << true << QString() << QString() << QString();
    // 3 is outside the enumeration. Such a value must lead to a question and not to silent
    // consent, even under the default confirmation.
    QTest::newRow("unknown type asks with the trash texts")
        << 3 << Def << QString() << QString() << 1 << true << true << true << trashCaption << trashCaption << trashOne;
}

void tst_JobUiDelegate::deleteConfirmation()
{
    QFETCH(int, typeValue);
    // The cast lets a number without an enumerator reach the delegate unchanged.
    const auto type = static_cast<JobUiDelegateExtension::DeletionType>(typeValue);
    QFETCH(JobUiDelegateExtension::ConfirmationType, confirmation);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(int, urlCount);
    QFETCH(bool, asks);
    QFETCH(bool, pressContinue);
    QFETCH(bool, allowed);
    QFETCH(QString, caption);
    QFETCH(QString, continueText);
    QFETCH(QString, message);

    if (!key.isEmpty()) {
        // Has to be written before the question is asked, as the stored value decides whether a
        // dialog appears at all.
        setConfigValue(QStringLiteral("veskrc"), QStringLiteral("Confirmations"), key, stored);
    }
    QList<QUrl> urls;
    for (int i = 0; i < urlCount; ++i) {
        // The files are numbered from 0 and need not exist: the question works on their names, and
        // the first is the /tmp/a0.txt expected in the messages.
        urls << QUrl::fromLocalFile(QStringLiteral("/tmp/a%1.txt").arg(i));
    }

    // Declared before the delegate, so it is destroyed after it.
    QWidget window;
    JobUiDelegate delegate(ZJobUiDelegate::Flags(), &window);
    QString seenCaption;
    QString seenMessage;
    QStringList seenButtons;
    QStringList seenList;
    bool sawCheckBox = false;
    int shown = 0;
    // A failed check inside the lambda returns before the button is pressed and leaves the dialog
    // unanswered. The texts are therefore copied out here and compared once the question has
    // returned.
    const bool result = answered(
        [&](QDialog *dialog) {
            auto *message = qobject_cast<ZMessageDialog *>(dialog);
            QVERIFY(message);
            QCOMPARE(dialog->parentWidget(), &window);
            QCOMPARE(dialog->windowModality(), Qt::WindowModal);
            seenCaption = dialog->windowTitle();
            seenMessage = message->text();
            seenButtons = DialogDriver::buttonTexts(dialog);
            // The dialog may contain a list that is hidden, so finding the widget is not enough:
            // its names count only when the user can see them.
            if (auto *list = dialog->findChild<QListWidget *>(); list && list->isVisible()) {
                for (int i = 0; i < list->count(); ++i) {
                    seenList << list->item(i)->text();
                }
            }
            // The same goes for the check box, which has to exist and be visible.
            auto *box = dialog->findChild<QCheckBox *>();
            sawCheckBox = box && box->isVisible();
            // clicking() gives back an action, which is applied to this dialog at once. Yes stands
            // for the continuing button, whatever its text.
            DialogDriver::clicking(pressContinue ? QDialogButtonBox::Yes : QDialogButtonBox::Cancel)(dialog);
        },
        [&] {
            return delegate.askDeleteConfirmation(urls, type, confirmation);
        },
        &shown);

    QCOMPARE(result, allowed);
    // This also catches an answer that is right by chance, such as an allowed deletion that should
    // have been asked about first.
    QCOMPARE(shown, asks ? 1 : 0);
    if (!asks) {
        return;
    }
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenMessage, message);
    // Exactly one continuing and one cancelling button; the row gives the text of the first.
    QCOMPARE(seenButtons.size(), 2);
    QCOMPARE(seenButtons.contains(continueText), true);
    // "Do not ask again" is offered exactly when the answer has an entry to be kept in. This holds
    // for forced questions too, since the rows that force one have a key.
    QCOMPARE(sawCheckBox, !key.isEmpty());
    // With one URL the name is part of the message checked above, and emptying the Trash names no
    // items. The remaining rows must list every URL, in the order given.
    if (urlCount > 1 && type != JobUiDelegateExtension::EmptyTrash) {
        QCOMPARE(seenList.size(), urlCount);
        QCOMPARE(seenList.first(), QStringLiteral("/tmp/a0.txt"));
    }
    // Without "Do not ask again" nothing is stored.
    QCOMPARE(configValue(QStringLiteral("veskrc"), QStringLiteral("Confirmations"), key), stored);
}

void tst_JobUiDelegate::deleteShownNames_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("name");

    // The number and the dash in front of a Trash entry are its id and not part of the name the
    // user knows, so 1234-foo.txt is shown as foo.txt.
    QTest::newRow("trash entry with an id") << QUrl(QStringLiteral("trash:/1234-foo.txt")) << QStringLiteral("foo.txt");
    // The cut is made at the dash, even when no id stands before it.
    QTest::newRow("trash entry with an empty id") << QUrl(QStringLiteral("trash:/-x")) << QStringLiteral("x");
    // One id is cut from the first part of the path. The dash in inner-1.txt belongs to the file's
    // name and stays.
    QTest::newRow("trash entry in a folder") << QUrl(QStringLiteral("trash:/12-dir/inner-1.txt")) << QStringLiteral("dir/inner-1.txt");
    // Percent encoding is undone for display, so %20 becomes a space.
    QTest::newRow("encoded trash entry") << QUrl(QStringLiteral("trash:/5-a%20b.txt")) << QStringLiteral("a b.txt");
    // A local file may look like a Trash entry. Its scheme decides, so the 12- is kept and the
    // full path is shown.
    QTest::newRow("local file") << QUrl::fromLocalFile(QStringLiteral("/tmp/12-a.txt")) << QStringLiteral("/tmp/12-a.txt");
    // A name may contain characters that look like markup. The user must see them as text, or the
    // dialog could name something other than the file that is deleted.
    QTest::newRow("markup in a name") << QUrl::fromLocalFile(QStringLiteral("/tmp/") + hostileName) << QStringLiteral("/tmp/") + hostileName;
}

// Each name is checked in both forms of the dialog, first inside the message of a single item and
// then in the list for several.
void tst_JobUiDelegate::deleteShownNames()
{
    QFETCH(QUrl, url);
    QFETCH(QString, name);

    JobUiDelegate delegate;
    bool shownExactly = false;
    bool shownInList = false;
    answered(
        [&](QDialog *dialog) {
            // The line break in front matters: with an id left in place the text would hold a line
            // starting with 1234-foo.txt, which still contains the name but not directly after the
            // break.
            shownExactly = qobject_cast<ZMessageDialog *>(dialog)->text().contains(QLatin1Char('\n') + name) && showsExactly(dialog, name);
            DialogDriver::clicking(QDialogButtonBox::Cancel)(dialog);
        },
        [&] {
            // Forcing makes the dialog appear whatever the default of the kind is.
            return delegate.askDeleteConfirmation({url}, JobUiDelegateExtension::Delete, JobUiDelegateExtension::ForceConfirmation);
        });
    QVERIFY2(shownExactly, qPrintable(name));

    // Several names go into the list, each as it is.
    answered(
        [&](QDialog *dialog) {
            shownInList = showsExactly(dialog, name);
            DialogDriver::clicking(QDialogButtonBox::Cancel)(dialog);
        },
        [&] {
            // The second URL is there to bring up the list. The kind is Trash this time, so the
            // names are also checked under another message.
            return delegate.askDeleteConfirmation({url, QUrl(QStringLiteral("trash:/1-other"))}, JobUiDelegateExtension::Trash, JobUiDelegateExtension::ForceConfirmation);
        });
    QVERIFY2(shownInList, qPrintable(name));
}

// The box keeps "Do not ask again" in the application's configuration;
// the delegate moves it to "veskrc", which every program reads, and
// the next question of that kind is not asked.
void tst_JobUiDelegate::deleteDontAskAgainMovesIntoVeskrc()
{
    JobUiDelegate delegate;
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
    int shown = 0;
    // The second argument of clicking() ticks "Do not ask again" before the button is pressed.
    QVERIFY(answered(DialogDriver::clicking(QDialogButtonBox::Yes, true),
                     [&] {
                         return delegate.askDeleteConfirmation(urls, JobUiDelegateExtension::Delete, JobUiDelegateExtension::DefaultConfirmation);
                     },
                     &shown));
    QCOMPARE(shown, 1);
    // "false" means that this kind is no longer confirmed, the same value the row "delete turned
    // off: at once" stores beforehand.
    QCOMPARE(configValue(QStringLiteral("veskrc"), QStringLiteral("Confirmations"), QStringLiteral("ConfirmDelete")), QStringLiteral("false"));
    // The application's entry reads "true" again, so the choice lives in veskrc alone. Turning the
    // question back on there is enough to be asked again.
    QCOMPARE(configValue(appConfigName(), QStringLiteral("Notification Messages"), QStringLiteral("ConfirmDelete")), QStringLiteral("true"));

    // The action would press Cancel and make the result false. A true result therefore shows that
    // no dialog was involved, which the count of 0 confirms.
    QVERIFY(answered(DialogDriver::clicking(QDialogButtonBox::Cancel),
                     [&] {
                         return delegate.askDeleteConfirmation(urls, JobUiDelegateExtension::Delete, JobUiDelegateExtension::DefaultConfirmation);
                     },
                     &shown));
    QCOMPARE(shown, 0);
    // Other kinds keep asking.
    QVERIFY(!answered(DialogDriver::clicking(QDialogButtonBox::Cancel),
                      [&] {
                          return delegate.askDeleteConfirmation(urls, JobUiDelegateExtension::EmptyTrash, JobUiDelegateExtension::DefaultConfirmation);
                      },
                      &shown));
    QCOMPARE(shown, 1);

    // Checked but cancelled: nothing is stored.
    QVERIFY(!answered(DialogDriver::clicking(QDialogButtonBox::Cancel, true),
                      [&] {
                          return delegate.askDeleteConfirmation(urls, JobUiDelegateExtension::EmptyTrash, JobUiDelegateExtension::DefaultConfirmation);
                      }));
    // Keeping a cancelled answer would have allowed the action from then on without asking, the
    // opposite of what the user chose.
    QCOMPARE(configValue(QStringLiteral("veskrc"), QStringLiteral("Confirmations"), QStringLiteral("ConfirmEmptyTrash")), QString());
}

void tst_JobUiDelegate::renameAnswers_data()
{
    // The text of the button to press, which must match the dialog's own text including the & of
    // its shortcut.
    QTest::addColumn<QString>("button"); // empty: the job finishes
    // The expected answer, or -1 for the row that presses two buttons and ends in a new name.
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("newDestName");

    // When the job ends while the question is open, the dialog has to close by itself and the
    // answer counts as cancelled.
    QTest::newRow("job finishes meanwhile") << QString() << int(AnswerCancel) << hostileName;
    QTest::newRow("overwrite") << QStringLiteral("&Overwrite") << int(AnswerOverwrite) << hostileName;
    // The suggested name is not fixed in advance, so renameAnswers checks where it lies and that
    // it differs from the old one.
    QTest::newRow("suggested name") << QStringLiteral("Suggest New &Name") << -1 << QString();
    QTest::newRow("cancel") << QStringLiteral("&Cancel") << int(AnswerCancel) << hostileName;
}

void tst_JobUiDelegate::renameAnswers()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(QString, newDestName);

    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src-") + hostileName);
    const QString dest = dir.filePath(hostileName);
    // Both files really exist. Their contents are 6 and 4 bytes long, which are the sizes handed
    // to askFileRename below.
    QVERIFY(VeskTest::writeFile(src, "source"));
    QVERIFY(VeskTest::writeFile(dest, "dest"));

    QWidget window;
    auto *job = new TestJob;
    // The window is set on the job and not on the delegate, so the parent checked in the dialog
    // shows that the job's own window is used.
    ZJobWidgets::setWindow(job, &window);
    JobUiDelegate delegate;
    bool namesExact = false;
    // A marker that differs from every expected result, so the checks below notice if the delegate
    // does not write the name back.
    QString newDest = QStringLiteral("untouched");
    const RenameDialog_Result answer = answered(
        [&](QDialog *dialog) {
            QVERIFY(qobject_cast<RenameDialog *>(dialog));
            QCOMPARE(dialog->parentWidget(), &window);
            namesExact = showsExactly(dialog, hostileName);
            if (button.isEmpty()) {
                // Finishing the job is all that happens here: no button is pressed, and the job is
                // not used again afterwards.
                job->finishNow();
                return;
            }
            if (result == -1) {
                // The suggestion goes into the name field; Rename takes it.
                QAbstractButton *suggest = buttonWithText(dialog, button);
                QVERIFY(suggest);
                // This changes the name in the field but does not close the dialog, which is why
                // Rename has to be pressed as well.
                suggest->click();
                QAbstractButton *rename = buttonWithText(dialog, QStringLiteral("&Rename"));
                QVERIFY(rename);
                rename->click();
                return;
            }
            QAbstractButton *b = buttonWithText(dialog, button);
            QVERIFY2(b, qPrintable(button));
            b->click();
        },
        [&] {
            return delegate.askFileRename(job,
                                          QStringLiteral("File Already Exists"),
                                          QUrl::fromLocalFile(src),
                                          QUrl::fromLocalFile(dest),
                                          RenameDialog_Options(RenameDialog_OfferOverwrite | RenameDialog_OfferSkip),
                                          newDest,
                                          6,
                                          4,
                                          QDateTime(),
                                          QDateTime(),
                                          QDateTime(),
                                          QDateTime());
        });
    QVERIFY2(namesExact, "the destination's name is shown as it is");
    if (result == -1) {
        QCOMPARE(int(answer), int(AnswerRename));
        // The suggestion must be a full path in the same directory as the destination, not a bare
        // file name.
        QVERIFY(newDest.startsWith(dir.path() + QLatin1Char('/')));
        QVERIFY(newDest != dest);
    } else {
        QCOMPARE(int(answer), result);
        // The typed name (unchanged here) is handed back for every answer.
        QCOMPARE(newDest, dir.filePath(newDestName));
    }
    // The job that finished is not deleted here. In the other rows it did not finish, so it still
    // belongs to the test.
    if (!button.isEmpty()) {
        delete job;
    }
}

void tst_JobUiDelegate::skipAnswers_data()
{
    QTest::addColumn<QString>("button"); // empty: the job finishes
    // Skipping must also work without a job. A row with an empty button needs one, as finishing
    // the job is what ends its dialog.
    QTest::addColumn<bool>("withJob");
    QTest::addColumn<int>("result");

    // As with renaming, a job that ends under an open question gives the cancelled answer.
    QTest::newRow("job finishes meanwhile") << QString() << true << int(AnswerCancel);
    QTest::newRow("skip") << QStringLiteral("Skip") << true << int(AnswerSkip);
    QTest::newRow("skip, no job") << QStringLiteral("Skip") << false << int(AnswerSkip);
    // "Skip All" has an answer of its own, which the caller has to tell apart from a single skip.
    QTest::newRow("skip all") << QStringLiteral("Skip All") << false << int(AnswerAutoSkip);
    QTest::newRow("retry") << QStringLiteral("Retry") << false << int(AnswerRetry);
}

void tst_JobUiDelegate::skipAnswers()
{
    QFETCH(QString, button);
    QFETCH(bool, withJob);
    QFETCH(int, result);

    JobUiDelegate delegate;
    TestJob *job = withJob ? new TestJob : nullptr;
    bool textExact = false;
    QStringList buttons;
    const SkipDialog_Result answer = answered(
        [&](QDialog *dialog) {
            QVERIFY(qobject_cast<SkipDialog *>(dialog));
            // Error texts can contain file names, so markup in them has to be shown as plain
            // characters here too.
            textExact = showsExactly(dialog, hostileName);
            if (button.isEmpty()) {
                job->finishNow();
                return;
            }
            // The texts are collected for the failure message, which then lists the buttons that
            // were there instead of the missing one.
            for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
                buttons << b->text();
            }
            QAbstractButton *b = buttonWithText(dialog, button);
            QVERIFY2(b, qPrintable(buttons.join(QLatin1Char(','))));
            b->click();
        },
        [&] {
            return delegate.askSkip(job, SkipDialog_MultipleItems, hostileName);
        });
    QVERIFY2(textExact, "the error text is shown as it is");
    QCOMPARE(int(answer), result);
    // Deletes the job only where one was made and it has not finished.
    if (withJob && !button.isEmpty()) {
        delete job;
    }
}

void tst_JobUiDelegate::messageBox_data()
{
    QTest::addColumn<JobUiDelegateExtension::MessageBoxType>("type");
    // A standard button as a plain number, which messageBox turns back before it clicks.
    QTest::addColumn<int>("press");
    // Written as numbers on purpose of comparison with the raw result: 1 is Ok, 2 Cancel, 3 the
    // primary action, 4 the secondary action and 5 Continue.
    QTest::addColumn<int>("answer");
    // An empty list means that the button texts of this row are not compared.
    QTest::addColumn<QStringList>("buttons");
    // Extra text for the detailed warning; empty in the rows that pass none.
    QTest::addColumn<QString>("details");

    using E = JobUiDelegateExtension;
    const int Yes = QDialogButtonBox::Yes;
    const int No = QDialogButtonBox::No;
    const int Cancel = QDialogButtonBox::Cancel;
    const int Ok = QDialogButtonBox::Ok;
    const QStringList twoActions{QStringLiteral("Keep"), QStringLiteral("Drop")};
    // No text is given for Cancel when the box is requested, so it appears under its standard
    // name, with the shortcut mark.
    const QStringList threeActions{QStringLiteral("Keep"), QStringLiteral("Drop"), QStringLiteral("&Cancel")};

    QTest::newRow("1 question, primary") << E::QuestionTwoActions << Yes << 3 << twoActions << QString();
    QTest::newRow("1 question, secondary") << E::QuestionTwoActions << No << 4 << twoActions << QString();
    QTest::newRow("2 warning, primary") << E::WarningTwoActions << Yes << 3 << twoActions << QString();
    // Pressing Yes gives 5 here and 3 in the rows above: the meaning of the button depends on the
    // type of box. "Drop" is passed along but must not appear, as this type has no secondary
    // action.
    QTest::newRow("3 continue") << E::WarningContinueCancel << Yes << 5 << QStringList{QStringLiteral("Keep"), QStringLiteral("&Cancel")} << QString();
    QTest::newRow("3 cancel") << E::WarningContinueCancel << Cancel << 2 << QStringList{QStringLiteral("Keep"), QStringLiteral("&Cancel")} << QString();
    QTest::newRow("4 secondary") << E::WarningTwoActionsCancel << No << 4 << threeActions << QString();
    QTest::newRow("4 cancel") << E::WarningTwoActionsCancel << Cancel << 2 << threeActions << QString();
    QTest::newRow("5 information") << E::Information << Ok << 1 << QStringList() << QString();
    QTest::newRow("10 detailed, continue") << E::WarningContinueCancelDetailed << Yes << 5 << QStringList() << QStringLiteral("run as root");
    QTest::newRow("10 detailed, cancel") << E::WarningContinueCancelDetailed << Cancel << 2 << QStringList() << QStringLiteral("run as root");
}

void tst_JobUiDelegate::messageBox()
{
    QFETCH(JobUiDelegateExtension::MessageBoxType, type);
    QFETCH(int, press);
    QFETCH(int, answer);
    QFETCH(QStringList, buttons);
    QFETCH(QString, details);

    QWidget window;
    JobUiDelegate delegate(ZJobUiDelegate::Flags(), &window);
    MetaData metaData;
    if (!details.isEmpty()) {
        // The details do not have a parameter of their own; they reach the box through this
        // metadata entry.
        metaData.insert(QStringLiteral("privilege_conf_details"), details);
    }
    QStringList seenButtons;
    QString seenText;
    QString seenCaption;
    bool detailsShown = false;
    const int result = answered(
        [&](QDialog *dialog) {
            QCOMPARE(dialog->parentWidget(), &window);
            seenButtons = DialogDriver::buttonTexts(dialog);
            seenText = qobject_cast<ZMessageDialog *>(dialog)->text();
            seenCaption = dialog->windowTitle();
            // Starts as true when the row has no details, so the loop can make a difference only
            // in the rows that pass some.
            detailsShown = details.isEmpty();
            for (QPlainTextEdit *edit : dialog->findChildren<QPlainTextEdit *>()) {
                // One text field with exactly these details is enough; others may be there.
                detailsShown = detailsShown || edit->toPlainText() == details;
            }
            DialogDriver::clicking(QDialogButtonBox::StandardButton(press))(dialog);
        },
        [&] {
            // Every type gets the same texts, so a difference in the buttons comes from the type
            // alone.
            return delegate.requestMessageBox(type,
                                              QStringLiteral("The text"),
                                              QStringLiteral("The caption"),
                                              QStringLiteral("Keep"),
                                              QStringLiteral("Drop"),
                                              QStringLiteral("document-save"),
                                              QString(),
                                              QString(),
                                              metaData);
        });
    QCOMPARE(result, answer);
    QCOMPARE(seenText, QStringLiteral("The text"));
    QCOMPARE(seenCaption, QStringLiteral("The caption"));
    if (!buttons.isEmpty()) {
        QCOMPARE(seenButtons, buttons);
    }
    QVERIFY(detailsShown);
}

// Answers kept with "Do not ask again" live in "veskslaverc", where the
// asynchronous handler finds them too, and are given without a dialog.
void tst_JobUiDelegate::messageBoxRemembered()
{
    JobUiDelegate delegate;
    // The name is what an answer is kept under. The other texts stay empty, as they have no
    // influence on whether the question is asked.
    auto ask = [&](JobUiDelegateExtension::MessageBoxType type, const QString &name) {
        return delegate.requestMessageBox(type, QStringLiteral("?"), QString(), QString(), QString(), QString(), QString(), name, MetaData());
    };
    int shown = 0;
    QCOMPARE(answered(DialogDriver::clicking(QDialogButtonBox::No, true),
                      [&] {
                          return ask(JobUiDelegateExtension::QuestionTwoActions, QStringLiteral("keepIt"));
                      }),
             4);
    // A question with two actions keeps which one was chosen: "no" for the secondary action.
    QCOMPARE(configValue(QStringLiteral("veskslaverc"), QStringLiteral("Notification Messages"), QStringLiteral("keepIt")), QStringLiteral("no"));
    // The action would press Yes and give 3. The 4 can therefore come only from the kept answer.
    QCOMPARE(answered(DialogDriver::clicking(QDialogButtonBox::Yes),
                      [&] {
                          return ask(JobUiDelegateExtension::QuestionTwoActions, QStringLiteral("keepIt"));
                      },
                      &shown),
             4);
    QCOMPARE(shown, 0);

    QCOMPARE(answered(DialogDriver::clicking(QDialogButtonBox::Yes, true),
                      [&] {
                          return ask(JobUiDelegateExtension::WarningContinueCancel, QStringLiteral("goOn"));
                      }),
             5);
    // A box with Continue keeps "false", for not being shown again, and later answers as if
    // Continue had been pressed. Cancel would have given 2.
    QCOMPARE(configValue(QStringLiteral("veskslaverc"), QStringLiteral("Notification Messages"), QStringLiteral("goOn")), QStringLiteral("false"));
    QCOMPARE(answered(DialogDriver::clicking(QDialogButtonBox::Cancel),
                      [&] {
                          return ask(JobUiDelegateExtension::WarningContinueCancel, QStringLiteral("goOn"));
                      },
                      &shown),
             5);
    QCOMPARE(shown, 0);
    // The application's own configuration is left alone.
    QCOMPARE(configValue(appConfigName(), QStringLiteral("Notification Messages"), QStringLiteral("goOn")), QString());
}

// Widgets built off the GUI thread crash the program: a question asked
// from a job's own thread is refused as if nobody could be asked, and only
// a kept answer comes.
void tst_JobUiDelegate::questionsFromAnotherThread()
{
    // Stored before the thread starts, so that the last of the five questions can be answered
    // without a dialog.
    setConfigValue(QStringLiteral("veskslaverc"), QStringLiteral("Notification Messages"), QStringLiteral("kept"), QStringLiteral("no"));
    JobUiDelegate delegate;
    DialogDriver driver(DialogDriver::escaping());
    const QRegularExpression offThread(QStringLiteral("^Cannot show a dialog outside the GUI thread"));
    // Four of the five questions are refused with a warning, while the kept one gives none. Qt
    // Test fails the test if an announced message does not come, so the number is checked as well.
    for (int i = 0; i < 4; ++i) {
        QTest::ignoreMessage(QtWarningMsg, offThread);
    }

    // The starting values differ from the expected ones, for example true for a deletion that must
    // be refused. A thread that did not get through its questions would be noticed.
    int rename = -1;
    int skip = -1;
    bool deleted = true;
    int box = -1;
    int kept = -1;
    QString renamed = QStringLiteral("untouched");
    // The lambda writes to these locals by reference, so they are read only after the thread has
    // finished.
    QThread *asker = QThread::create([&] {
        rename = delegate.askFileRename(nullptr, QStringLiteral("Exists"), QUrl::fromLocalFile(QStringLiteral("/tmp/a")), QUrl::fromLocalFile(QStringLiteral("/tmp/b")),
                                        RenameDialog_Options(), renamed, quint64(-1), quint64(-1), QDateTime(), QDateTime(), QDateTime(), QDateTime());
        skip = delegate.askSkip(nullptr, SkipDialog_MultipleItems, QStringLiteral("failed"));
        // Forced, so that a stored setting cannot answer it. Being unable to ask must count as a
        // refusal to delete.
        deleted = delegate.askDeleteConfirmation({QUrl::fromLocalFile(QStringLiteral("/tmp/a"))}, JobUiDelegateExtension::Delete,
                                                 JobUiDelegateExtension::ForceConfirmation);
        box = delegate.requestMessageBox(JobUiDelegateExtension::WarningContinueCancel, QStringLiteral("?"), QString(), QString(), QString(), QString(), QString(),
                                         QString(), MetaData());
        // The single question with a name, and so the single one that can be answered from the
        // configuration.
        kept = delegate.requestMessageBox(JobUiDelegateExtension::QuestionTwoActions, QStringLiteral("?"), QString(), QString(), QString(), QString(), QString(),
                                          QStringLiteral("kept"), MetaData());
    });
    asker->start();
    // Waits while the GUI thread goes on handling events, so a dialog passed over to this thread
    // would still appear and be counted by the driver.
    QTRY_VERIFY(asker->isFinished());
    delete asker;

    QCOMPARE(rename, int(AnswerCancel));
    QCOMPARE(skip, int(AnswerCancel));
    QVERIFY(!deleted);
    QCOMPARE(box, int(ZMessageBox::Cancel));
    // The stored "no" stands for the secondary action, as in messageBoxRemembered.
    QCOMPARE(kept, int(ZMessageBox::SecondaryAction));
    QCOMPARE(driver.shown(), 0);
}

void tst_JobUiDelegate::unknownMessageBoxType()
{
    JobUiDelegate delegate;
    int shown = 0;
    // Must be announced before the call that causes it.
    QTest::ignoreMessage(QtWarningMsg, "Unknown type 7");
    // The result 0 is none of the answers 1 to 5 that a real box gives, so a caller can tell that
    // nobody was asked.
    QCOMPARE(answered(DialogDriver::escaping(),
                      [&] {
                          return delegate.requestMessageBox(JobUiDelegateExtension::MessageBoxType(7),
                                                            QStringLiteral("?"),
                                                            QString(),
                                                            QString(),
                                                            QString(),
                                                            QString(),
                                                            QString(),
                                                            QString(),
                                                            MetaData());
                      },
                      &shown),
             0);
    QCOMPARE(shown, 0);
}

void tst_JobUiDelegate::sslDetails_data()
{
    QTest::addColumn<QString>("chain");
    QTest::addColumn<bool>("sslDialog");
    QTest::addColumn<int>("answer");

    // A connection without certificates still gets the SSL dialog, and the answer is 1.
    QTest::newRow("empty chain") << QString() << true << 1;
    // The separators have nothing between them, so this must count as an empty chain and not as a
    // corrupt one.
    QTest::newRow("only separators") << QStringLiteral("\x01\x01") << true << 1;
    // Text that is no certificate brings up an ordinary message instead of the SSL dialog, and the
    // answer is -1.
    QTest::newRow("corrupt") << QStringLiteral("not a certificate") << false << -1;
}

void tst_JobUiDelegate::sslDetails()
{
    QFETCH(QString, chain);
    QFETCH(bool, sslDialog);
    QFETCH(int, answer);

    JobUiDelegate delegate;
    MetaData metaData;
    metaData.insert(QStringLiteral("ssl_peer_chain"), chain);
    // The number of bits is deliberately no number, and this must not keep the dialog from
    // appearing.
    metaData.insert(QStringLiteral("ssl_cipher_used_bits"), QStringLiteral("many"));
    metaData.insert(QStringLiteral("ssl_cert_errors"), QStringLiteral("x\t1\n"));
    bool wasSslDialog = false;
    QString text;
    int shown = 0;
    const int result = answered(
        [&](QDialog *dialog) {
            // The cast gives null for any other dialog, which the bool records as false.
            wasSslDialog = qobject_cast<ZSslInfoDialog *>(dialog);
            if (auto *message = qobject_cast<ZMessageDialog *>(dialog)) {
                text = message->text();
            }
            // Whatever the dialog answers, the SSL details answer 1.
            dialog->reject();
        },
        [&] {
            return delegate.requestMessageBox(JobUiDelegateExtension::SslInfo,
                                              QStringLiteral("example.org"),
                                              QString(),
                                              QString(),
                                              QString(),
                                              QString(),
                                              QString(),
                                              QString(),
                                              metaData);
        },
        &shown);
    // Some dialog appears in all three rows; the next check tells which kind it was.
    QCOMPARE(shown, 1);
    QCOMPARE(wasSslDialog, sslDialog);
    QCOMPARE(result, answer);
    if (!sslDialog) {
        QCOMPARE(text, QStringLiteral("The peer SSL certificate chain appears to be corrupt."));
    }
}

void tst_JobUiDelegate::clipboardUpdater()
{
    JobUiDelegate delegate;
    // Without a job there is nothing to watch, so the result is null.
    QVERIFY(!delegate.createClipboardUpdater(nullptr, JobUiDelegateExtension::UpdateContent));

    QTemporaryDir dir;
    QVERIFY(VeskTest::writeFile(dir.filePath(QStringLiteral("a")), "a"));
    // A real copy of a small file, not yet started when the updater is made for it.
    FileCopyJob *job = file_copy(QUrl::fromLocalFile(dir.filePath(QStringLiteral("a"))), QUrl::fromLocalFile(dir.filePath(QStringLiteral("b"))), -1, HideProgress);
    QObject *updater = delegate.createClipboardUpdater(job, JobUiDelegateExtension::UpdateContent);
    QVERIFY(updater);
    // As a child of the job, the updater is deleted together with it and needs no other owner.
    QCOMPARE(updater->parent(), job);
    // Compared by name, since the updater comes back as a plain QObject pointer.
    QCOMPARE(updater->metaObject()->className(), "Vesk::ClipboardUpdater");
    // The copy must still succeed with the updater attached to it.
    QVERIFY(job->exec());
}

// What the library installs at load goes away at unload: a gone factory
// or delegate must not stay the core library's default.
void tst_JobUiDelegate::goneFactoryAndDelegateLeaveTheCoreLibrary()
{
    // The defaults are shared by the whole process. They are saved here and put back at the end,
    // so that this test leaves them as it found them.
    JobUiDelegateFactory *const savedFactory = defaultJobUiDelegateFactory();
    JobUiDelegateFactoryV2 *const savedFactoryV2 = defaultJobUiDelegateFactoryV2();
    JobUiDelegateExtension *const savedExtension = defaultJobUiDelegateExtension();
    QVERIFY(savedFactoryV2);
    QVERIFY(savedExtension);

    {
        auto *factory = new VeskWidgetJobUiDelegateFactory;
        // Installing a V2 factory fills the plain slot as well, so both have to be empty once the
        // factory is gone.
        setDefaultJobUiDelegateFactoryV2(factory);
        // The unique_ptr owns the delegate, which outlives its factory until the end of this
        // block.
        std::unique_ptr<ZJobUiDelegate> made(createDefaultJobUiDelegate(ZJobUiDelegate::AutoHandlingEnabled, nullptr));
        QVERIFY(qobject_cast<JobUiDelegate *>(made.get()));
        QVERIFY(made->isAutoErrorHandlingEnabled());
        delete factory;
        QVERIFY(!defaultJobUiDelegateFactory());
        QVERIFY(!defaultJobUiDelegateFactoryV2());
        // With no factory installed the result is null, not a call into the deleted object.
        QVERIFY(!createDefaultJobUiDelegate());
    }
    {
        // A plain factory installed after it stays.
        OtherFactory other;
        auto *factory = new VeskWidgetJobUiDelegateFactory;
        setDefaultJobUiDelegateFactoryV2(factory);
        // This has to come second: installing the V2 factory also sets the plain slot and would
        // replace the other one.
        setDefaultJobUiDelegateFactory(&other);
        delete factory;
        // A factory that goes clears a slot only if the slot still holds that factory, here the V2
        // one.
        QCOMPARE(defaultJobUiDelegateFactory(), &other);
        QVERIFY(!defaultJobUiDelegateFactoryV2());
    }
    {
        // Somebody else's factory is not touched.
        OtherFactory other;
        setDefaultJobUiDelegateFactoryV2(&other);
        // This factory was made but not installed, so its end must change neither slot.
        delete new VeskWidgetJobUiDelegateFactory;
        QCOMPARE(defaultJobUiDelegateFactoryV2(), &other);
        QCOMPARE(defaultJobUiDelegateFactory(), &other);
    }
    {
        auto *delegate = new JobUiDelegate;
        setDefaultJobUiDelegateExtension(delegate);
        // Deleting the delegate that is installed as the default extension has to empty the slot,
        // or the core library would keep a pointer to freed memory.
        delete delegate;
        QVERIFY(!defaultJobUiDelegateExtension());
        setDefaultJobUiDelegateExtension(savedExtension);
        // Another delegate comes and goes while the saved extension is installed, and the slot
        // must stay as it is.
        delete new JobUiDelegate;
        QCOMPARE(defaultJobUiDelegateExtension(), savedExtension);
    }

    // The V2 factory goes first because it also sets the plain slot; the second call then restores
    // whatever was there before.
    setDefaultJobUiDelegateFactoryV2(savedFactoryV2);
    setDefaultJobUiDelegateFactory(savedFactory);
}

int main(int argc, char **argv)
{
    VeskTest::setupTestEnvironment();
    // A full QApplication is needed here, since the tests build real widgets and dialogs.
    QApplication app(argc, argv);
    // Assumes 96 dots per inch, so that the layout of the dialogs does not depend on the screen's
    // resolution.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_JobUiDelegate tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_jobuidelegate.moc"
