/*
 * Answers the questions that running jobs put to the user, with widget dialogs, and picks a reply
 * when no dialog can be shown. A delegate holds four handler objects, and setWindow() keeps them,
 * the base class and a window registry on the same window. The blocking questions run a dialog in
 * its own event loop, where the parent window may vanish, so dialogs made here are held in guarded
 * pointers. Remembered answers can settle a delete question or a message box without a dialog. At
 * library load a static factory and a static delegate are registered as process defaults; their
 * destructors withdraw them.
 */
#include "jobuidelegate.h"
#include "jobuidelegate_p.h"

#include "askuseractioninterface.h"
#include "clipboardupdater_p.h"
#include "job.h"
#include "metadata.h"
#include "openorexecutefileinterface.h"
#include "openwithhandlerinterface.h"
#include "renamedialog.h"
#include "skipdialog.h"
#include "untrustedprogramhandlerinterface.h"
#include "veskwidgetsdebug.h"
#include "widgetsaskuseractionhandler.h"
#include "widgetsaskuseractionhandler_p.h"
#include "widgetshandlerquestion_p.h"
#include "widgetsopenorexecutefilehandler.h"
#include "widgetsopenwithhandler.h"
#include "widgetsuntrustedprogramhandler.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zjobwidgets.h"
#include "zlocalizedstring.h"
#include "zmessagebox.h"
#include "zsharedconfig.h"
#include "zsslinfodialog.h"
#include "zstandardguiitem.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QWidget>

using namespace Vesk;

namespace
{
// The clipboard belongs to the GUI thread of a graphical application.
bool clipboardReachable()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // The cast gives null when there is no application object as well as for a console one, so
    // app->thread() is not reached with a null pointer.
    return qobject_cast<const QGuiApplication *>(app) && QThread::currentThread() == app->thread();
}

// The group of the application's configuration where askDeleteConfirmation() looks for a ticked
// "Do not ask again".
const QString &notificationGroup()
{
    static const QString name = QStringLiteral("Notification Messages");
    return name;
}

// Maps a kind of deletion to its setting and, through defaultValue, to whether to ask when nothing
// is stored: moving to the trash is not asked about, the permanent deletions are. The same key
// also names the message box's "Do not ask again" entry. An unknown type gives an empty key, for
// which askDeleteConfirmation() writes no setting back.
QString confirmationKey(JobUiDelegateExtension::DeletionType type, bool *defaultValue)
{
    *defaultValue = true;
    switch (type) {
    case JobUiDelegateExtension::Delete:
        return QStringLiteral("ConfirmDelete");
    case JobUiDelegateExtension::Trash:
        *defaultValue = false;
        return QStringLiteral("ConfirmTrash");
    case JobUiDelegateExtension::EmptyTrash:
        return QStringLiteral("ConfirmEmptyTrash");
    }
    return QString();
}

constexpr ZMessageBox::Options boxOptions = ZMessageBox::Options(ZMessageBox::Notify | ZMessageBox::WindowModal);
// Given to the WarningTwoActions and WarningContinueCancelDetailed boxes; the other boxes here,
// the delete questions among them, take boxOptions.
constexpr ZMessageBox::Options dangerousBoxOptions = ZMessageBox::Options(ZMessageBox::Notify | ZMessageBox::WindowModal | ZMessageBox::Dangerous);

/**
 * The windows that delegates were given, with their native ids. Nothing
 * reads it yet; it forgets a window when the window goes.
 */
class JobUiDelegateStatic : public QObject
{
public:
    void registerWindow(QWidget *widget)
    {
        if (!widget) {
            return;
        }
        // parentWidget() crosses window borders, so a widget inside a dialog is entered under the
        // topmost window that owns the dialog, where window() alone would stop at the dialog
        // itself.
        QWidget *top = widget;
        while (top->parentWidget()) {
            top = top->parentWidget();
        }
        QWidget *window = top->window();
        // One entry for a window also means one destroyed() connection, however often its widgets
        // are registered.
        if (m_windows.contains(window)) {
            return;
        }
        // The id of a window that has one; asking winId() would make a
        // native window of one that is not shown yet.
        m_windows.insert(window, window->internalWinId());
        connect(window, &QObject::destroyed, this, &JobUiDelegateStatic::slotUnregisterWindow);
    }

    // Reached in two ways: from a window's destroyed() signal, and by hand through
    // JobUiDelegate::unregisterWindow(). An object that is not a key, such as a child widget of a
    // registered window, changes nothing.
    void slotUnregisterWindow(QObject *object)
    {
        if (!object) {
            return;
        }
        // Only the key is compared: a window being destroyed is no QWidget any more.
        const auto it = m_windows.find(static_cast<QWidget *>(object));
        if (it == m_windows.end()) {
            return;
        }
        // Needed for the call by hand: that window lives on, and registering it again would
        // otherwise connect it a second time.
        disconnect(object, &QObject::destroyed, this, &JobUiDelegateStatic::slotUnregisterWindow);
        m_windows.erase(it);
    }

private:
    QHash<QWidget *, WId> m_windows;
};

// Made on first use and destroyed at exit. Delegates can be static objects themselves and may call
// in after that, which is why users of the registry test isDestroyed() first.
Q_GLOBAL_STATIC(JobUiDelegateStatic, s_windowRegistry)

void registerWindow(QWidget *window)
{
    if (!s_windowRegistry.isDestroyed()) {
        s_windowRegistry->registerWindow(window);
    }
}

// Points the delegate's handlers at @p window; only the library's own
// handler classes know a window.
template<typename Handler, typename Interface>
void giveWindow(const QPointer<Interface> &slot, QWidget *window)
{
    // A handler that has been deleted leaves its slot null, and the cast of null is null too, so
    // it is passed over like a foreign handler.
    if (auto *handler = qobject_cast<Handler *>(slot.data())) {
        handler->setWindow(window);
    }
}
}

// Sorts the given objects into the four handler slots and fills the slots left empty with the
// widget handlers, so that after construction each of them is set. When two objects fit the same
// slot, the later one takes it.
JobUiDelegatePrivate::JobUiDelegatePrivate(JobUiDelegate *q, const QList<QObject *> &ifaces)
{
    for (QObject *object : ifaces) {
        if (!object) {
            continue;
        }
        // The delegate becomes the owner of each object in the list, even one that fits no slot or
        // is replaced by a later one. Its base class is already constructed at this point, so it
        // can serve as a parent.
        object->setParent(q);
        if (auto *handler = qobject_cast<UntrustedProgramHandlerInterface *>(object)) {
            untrusted = handler;
        } else if (auto *handler = qobject_cast<OpenWithHandlerInterface *>(object)) {
            openWith = handler;
        } else if (auto *handler = qobject_cast<OpenOrExecuteFileInterface *>(object)) {
            openOrExecute = handler;
        } else if (auto *handler = qobject_cast<AskUserActionInterface *>(object)) {
            askUser = handler;
        }
    }
    if (!untrusted) {
        untrusted = new WidgetsUntrustedProgramHandler(q);
    }
    if (!openWith) {
        openWith = new WidgetsOpenWithHandler(q);
    }
    if (!openOrExecute) {
        openOrExecute = new WidgetsOpenOrExecuteFileHandler(q);
    }
    if (!askUser) {
        askUser = new WidgetsAskUserActionHandler(q);
    }
}

JobUiDelegate::JobUiDelegate()
    : JobUiDelegate(Version::V2, {}, nullptr, {})
{
}

JobUiDelegate::JobUiDelegate(ZJobUiDelegate::Flags flags, QWidget *window)
    : JobUiDelegate(Version::V2, flags, window, {})
{
}

// The other constructors end here. The base class is first given no window; the real one is set in
// the body, once d exists, because setWindow() has to reach the handlers as well.
JobUiDelegate::JobUiDelegate(Version version, ZJobUiDelegate::Flags flags, QWidget *window, const QList<QObject *> &ifaces)
    : ZDialogJobUiDelegate(flags, nullptr)
    , d(new JobUiDelegatePrivate(this, ifaces))
{
    Q_UNUSED(version)
    if (window) {
        registerWindow(window);
        setWindow(window);
    }
}

JobUiDelegate::~JobUiDelegate()
{
    // The core library would go on handing this extension to new jobs.
    if (defaultJobUiDelegateExtension() == this) {
        setDefaultJobUiDelegateExtension(nullptr);
    }
}

// Moves the dialogs of the base class and of the four handlers to one window together; setting it
// on the base alone would leave the handlers with their former parent. A null window is passed on
// to them, while the registry ignores it.
void JobUiDelegate::setWindow(QWidget *window)
{
    ZDialogJobUiDelegate::setWindow(window);
    giveWindow<WidgetsUntrustedProgramHandler>(d->untrusted, window);
    giveWindow<WidgetsOpenWithHandler>(d->openWith, window);
    giveWindow<WidgetsOpenOrExecuteFileHandler>(d->openOrExecute, window);
    giveWindow<WidgetsAskUserActionHandler>(d->askUser, window);
    registerWindow(window);
}

void JobUiDelegate::unregisterWindow(QWidget *window)
{
    if (!s_windowRegistry.isDestroyed()) {
        s_windowRegistry->slotUnregisterWindow(window);
    }
}

// Blocks until the dialog closes and returns its result code. newDest is written only when the
// dialog is still there afterwards, so it keeps the caller's value when no dialog can be shown or
// when the parent window took the dialog with it.
RenameDialog_Result JobUiDelegate::askFileRename(ZJob *job,
                                                 const QString &title,
                                                 const QUrl &src,
                                                 const QUrl &dest,
                                                 Vesk::RenameDialog_Options options,
                                                 QString &newDest,
                                                 quint64 sizeSrc,
                                                 quint64 sizeDest,
                                                 const QDateTime &ctimeSrc,
                                                 const QDateTime &ctimeDest,
                                                 const QDateTime &mtimeSrc,
                                                 const QDateTime &mtimeDest)
{
    if (!WidgetsHandlerQuestion::canShowDialogs("a rename question")) {
        return AnswerCancel;
    }
    // Guarded: the parent window may go while the dialog runs, and with it the dialog.
    QPointer<RenameDialog> dialog =
        new RenameDialog(ZJobWidgets::window(job), title, src, dest, options, sizeSrc, sizeDest, ctimeSrc, ctimeDest, mtimeSrc, mtimeDest);
    dialog->setWindowModality(Qt::WindowModal);
    if (job) {
        // A job that finishes while the question is open, for example because it was killed,
        // closes the dialog; exec() then returns instead of waiting for an answer nobody needs.
        connect(job, &ZJob::finished, dialog.data(), &QDialog::reject);
    }
    const auto result = RenameDialog_Result(dialog->exec());
    if (dialog) {
        // Automatic renaming takes the name the dialog proposes; the other results take the one in
        // its field.
        const QUrl url = result == AnswerAutoRename ? dialog->autoDestUrl() : dialog->newDestUrl();
        // The caller gets a decoded path without scheme or host: a URL path of "/tmp/a%20b" comes
        // back as "/tmp/a b".
        newDest = url.path(QUrl::FullyDecoded);
        delete dialog.data();
    }
    return result;
}

// Works like askFileRename(), with the dialog's result code as the whole answer.
SkipDialog_Result JobUiDelegate::askSkip(ZJob *job, Vesk::SkipDialog_Options options, const QString &errorText)
{
    if (!WidgetsHandlerQuestion::canShowDialogs("a skip question")) {
        return AnswerCancel;
    }
    QPointer<SkipDialog> dialog = new SkipDialog(ZJobWidgets::window(job), options, errorText);
    dialog->setWindowModality(Qt::WindowModal);
    if (job) {
        connect(job, &ZJob::finished, dialog.data(), &QDialog::reject);
    }
    const auto result = SkipDialog_Result(dialog->exec());
    // The result was copied before this. If the parent already took the dialog, the pointer is
    // null and the delete does nothing.
    delete dialog.data();
    return result;
}

// Settles the question at the first stage that has an answer: the shared setting in "veskrc",
// which ForceConfirmation skips, then an answer kept by the application, then a box. True means go
// ahead. A "Do not ask again" found afterwards is moved to the shared setting.
bool JobUiDelegate::askDeleteConfirmation(const QList<QUrl> &urls, DeletionType deletionType, ConfirmationType confirmationType)
{
    bool defaultValue = true;
    const QString key = confirmationKey(deletionType, &defaultValue);
    if (confirmationType != ForceConfirmation) {
        const ZConfig config(QStringLiteral("veskrc"), ZConfig::NoGlobals);
        // With nothing stored, Trash reads its default of false and goes ahead unasked, while
        // Delete and EmptyTrash read true and go on to the question.
        if (!config.group(QStringLiteral("Confirmations")).readEntry(key, defaultValue)) {
            return true;
        }
    }

    QStringList names;
    names.reserve(urls.size());
    for (const QUrl &url : urls) {
        // An entry of this question's own shape ("/-x") has an empty id.
        names.append(deletionDisplayName(url, EmptyTrashId::Stripped));
    }
    // An empty list is not single either: it takes the list form with a count of 0.
    const bool single = names.size() == 1;
    const int count = names.size();

    // Cancel stands until a kept answer or a box replaces it.
    ZMessageBox::ButtonCode answer = ZMessageBox::Cancel;
    // An answer kept in the application's configuration needs no window.
    if (!ZMessageBox::shouldBeShownContinue(key)) {
        answer = ZMessageBox::Continue;
    } else if (!WidgetsHandlerQuestion::canShowDialogs("a delete confirmation")) {
        // Without a way to ask, the deletion is refused rather than assumed.
        return false;
    } else {
        QWidget *const parent = window();
        const ZGuiItem deleteItem(i18nc("@action:button", "Delete Permanently"), QStringLiteral("edit-delete"));
        const ZGuiItem trashItem(i18n("Move to Trash"), QStringLiteral("user-trash"));
        switch (deletionType) {
        case Delete:
            if (single) {
                answer = ZMessageBox::warningContinueCancel(parent,
                                                            xi18nc("@info",
                                                                   "Do you really want to permanently delete this item?<nl/><filename>%1</filename><nl/><nl/>"
                                                                   "<emphasis strong='true'>This action cannot be undone.</emphasis>",
                                                                   names.first()),
                                                            i18n("Delete Permanently"),
                                                            deleteItem,
                                                            ZStandardGuiItem::cancel(),
                                                            key,
                                                            boxOptions);
            } else {
                answer = ZMessageBox::warningContinueCancelList(parent,
                                                                xi18ncp("@info",
                                                                        "Do you really want to permanently delete this item?<nl/><nl/>"
                                                                        "<emphasis strong='true'>This action cannot be undone.</emphasis>",
                                                                        "Do you really want to permanently delete these %1 items?<nl/><nl/>"
                                                                        "<emphasis strong='true'>This action cannot be undone.</emphasis>",
                                                                        count),
                                                                names,
                                                                i18n("Delete Permanently"),
                                                                deleteItem,
                                                                ZStandardGuiItem::cancel(),
                                                                key,
                                                                boxOptions);
            }
            break;
        // Emptying concerns the whole trash, so neither the names nor their number appear in the
        // text.
        case EmptyTrash:
            answer = ZMessageBox::warningContinueCancel(parent,
                                                        xi18nc("@info",
                                                               "Do you want to permanently delete all items from the Trash?<nl/><nl/>"
                                                               "<emphasis strong='true'>This action cannot be undone.</emphasis>"),
                                                        i18n("Delete Permanently"),
                                                        ZGuiItem(i18nc("@action:button", "Empty Trash"), QIcon::fromTheme(QStringLiteral("user-trash"))),
                                                        ZStandardGuiItem::cancel(),
                                                        key,
                                                        boxOptions);
            break;
        case Trash:
        default:
            if (single) {
                answer = ZMessageBox::warningContinueCancel(
                    parent,
                    xi18nc("@info", "Do you really want to move this item to the Trash?<nl/><filename>%1</filename>", names.first()),
                    i18n("Move to Trash"),
                    trashItem,
                    ZStandardGuiItem::cancel(),
                    key,
                    boxOptions);
            } else {
                answer = ZMessageBox::warningContinueCancelList(
                    parent,
                    i18np("Do you really want to move this item to the Trash?", "Do you really want to move these %1 items to the Trash?", count),
                    names,
                    i18n("Move to Trash"),
                    trashItem,
                    ZStandardGuiItem::cancel(),
                    key,
                    boxOptions);
            }
            break;
        }
    }

    // The box keeps "Do not ask again" in the application's own
    // configuration; the setting every program reads is in "veskrc".
    if (!key.isEmpty()) {
        ZSharedConfig::Ptr appConfig = ZSharedConfig::openConfig();
        ZConfigGroup notifications = appConfig->group(notificationGroup());
        // A missing entry reads as true, meaning "ask". False is the trace of a ticked "Do not ask
        // again", left by this box or by an earlier one.
        if (!notifications.readEntry(key, true)) {
            // Moves the answer instead of copying it. With "ConfirmDelete" false here, the entry
            // goes back to true and "ConfirmDelete" becomes false under "Confirmations" in
            // "veskrc"; the next ordinary call then returns early, while one with
            // ForceConfirmation is not silenced by a leftover entry.
            notifications.writeEntry(key, true);
            notifications.sync();
            ZSharedConfig::Ptr veskConfig = ZSharedConfig::openConfig(QStringLiteral("veskrc"), ZConfig::NoGlobals);
            ZConfigGroup confirmations = veskConfig->group(QStringLiteral("Confirmations"));
            confirmations.writeEntry(key, false);
            confirmations.sync();
        }
    }
    return answer == ZMessageBox::Continue;
}

// Returns the button code of the box as an int. Special values are 0 for an unknown type and -1
// for a certificate chain that cannot be decoded; Cancel is also the reply when no box can be
// shown and no answer is kept.
int JobUiDelegate::requestMessageBox(MessageBoxType type,
                                     const QString &text,
                                     const QString &caption,
                                     const QString &primaryButtonText,
                                     const QString &secondaryButtonText,
                                     const QString &primaryIconName,
                                     const QString &secondaryIconName,
                                     const QString &dontAskAgainName,
                                     const Vesk::MetaData &metaData)
{
    // Unknown types leave before the box configuration is touched, so the code below the last
    // switch is reached by SslInfo alone.
    switch (type) {
    case QuestionTwoActions:
    case WarningTwoActions:
    case WarningContinueCancel:
    case WarningTwoActionsCancel:
    case Information:
    case SslInfo:
    case WarningContinueCancelDetailed:
        break;
    default:
        qCWarning(veskWidgetsLog) << "Unknown type" << int(type);
        return 0;
    }

    // Remembered answers of workers' boxes live apart from the
    // application's. A question asked from inside another one's event loop
    // must not leave the outer box without its configuration.
    static int openBoxes = 0;
    // setDontShowAgainConfig() is given the bare pointer, so this reference keeps the
    // configuration alive during the call. It is declared before the guard and thus released after
    // it, locals being destroyed in reverse order.
    ZSharedConfig::Ptr slaveConfig = ZSharedConfig::openConfig(QStringLiteral("veskslaverc"), ZConfig::FullConfig);
    ZMessageBox::setDontShowAgainConfig(slaveConfig.data());
    ++openBoxes;
    const auto resetConfig = qScopeGuard([] {
        // An outer box counts 1 and one asked from its event loop 2. When the inner call returns,
        // the count drops to 1 and the configuration stays; the outer return brings 0 and resets
        // it. The guard covers each of the returns below.
        if (--openBoxes == 0) {
            ZMessageBox::setDontShowAgainConfig(nullptr);
        }
    });

    // Kept answers come without a dialog, wherever it is asked from.
    const QCoreApplication *application = QCoreApplication::instance();
    // Widgets need a QApplication and its thread; a plain QGuiApplication is not enough here,
    // unlike for the clipboard. Without an application object the first test already succeeds, so
    // application->thread() is not evaluated.
    if (!qobject_cast<const QApplication *>(application) || QThread::currentThread() != application->thread()) {
        ZMessageBox::ButtonCode remembered = ZMessageBox::Cancel;
        switch (type) {
        case QuestionTwoActions:
        case WarningTwoActions:
        case WarningTwoActionsCancel:
            // Either button may have been remembered, so the kept one comes back through the
            // second argument.
            if (!ZMessageBox::shouldBeShownTwoActions(dontAskAgainName, remembered)) {
                return remembered;
            }
            break;
        case WarningContinueCancel:
        case WarningContinueCancelDetailed:
            if (!ZMessageBox::shouldBeShownContinue(dontAskAgainName)) {
                // A false return means the box is switched off, which for a Continue and Cancel
                // box stands for Continue.
                return ZMessageBox::Continue;
            }
            break;
        case Information:
            if (!ZMessageBox::shouldBeShownContinue(dontAskAgainName)) {
                // The same code the shown box returns below, so the caller sees no difference.
                return ZMessageBox::Ok;
            }
            break;
        default:
            break;
        }
        // The result is not used: with no kept answer, the reply from here is Cancel whatever it
        // says.
        WidgetsHandlerQuestion::canShowDialogs("a message box");
        return ZMessageBox::Cancel;
    }

    // Start from the standard Yes and No and replace just what the caller supplied, so a custom
    // text can go with the standard icon and the other way round.
    ZGuiItem primary = ZStandardGuiItem::yes();
    if (!primaryButtonText.isEmpty()) {
        primary.setText(primaryButtonText);
    }
    // Tested with isNull(), unlike the texts: a null name keeps the standard icon, while an empty
    // one that is not null is handed on.
    if (!primaryIconName.isNull()) {
        primary.setIconName(primaryIconName);
    }
    ZGuiItem secondary = ZStandardGuiItem::no();
    if (!secondaryButtonText.isEmpty()) {
        secondary.setText(secondaryButtonText);
    }
    if (!secondaryIconName.isNull()) {
        secondary.setIconName(secondaryIconName);
    }

    QWidget *const parent = window();
    switch (type) {
    case QuestionTwoActions:
        return ZMessageBox::questionTwoActions(parent, text, caption, primary, secondary, dontAskAgainName, boxOptions);
    case WarningTwoActions:
        return ZMessageBox::warningTwoActions(parent, text, caption, primary, secondary, dontAskAgainName, dangerousBoxOptions);
    case WarningContinueCancel:
        return ZMessageBox::warningContinueCancel(parent, text, caption, primary, ZStandardGuiItem::cancel(), dontAskAgainName, boxOptions);
    case WarningTwoActionsCancel:
        return ZMessageBox::warningTwoActionsCancel(parent, text, caption, primary, secondary, ZStandardGuiItem::cancel(), dontAskAgainName, boxOptions);
    case Information:
        ZMessageBox::information(parent, text, caption, dontAskAgainName, boxOptions);
        return ZMessageBox::Ok;
    // Uses the standard Continue button, not the primary one built above, and takes the expandable
    // details from the metadata.
    case WarningContinueCancelDetailed:
        return ZMessageBox::warningContinueCancelDetailed(parent,
                                                          text,
                                                          caption,
                                                          ZStandardGuiItem::cont(),
                                                          ZStandardGuiItem::cancel(),
                                                          dontAskAgainName,
                                                          dangerousBoxOptions,
                                                          metaData.value(QStringLiteral("privilege_conf_details")));
    // The certificate dialog needs the metadata decoded first, so it is handled after the switch.
    case SslInfo:
        break;
    }

    // The metadata is read as the asynchronous handler reads it.
    const SslConnectionDetails ssl = SslConnectionDetails::fromMetaData(metaData);
    // Nothing can be shown without the chain; -1 tells the caller so, apart from the button codes.
    if (!ssl.chainDecoded) {
        ZMessageBox::information(parent, i18n("The peer SSL certificate chain appears to be corrupt."), i18n("SSL"), QString(), boxOptions);
        return -1;
    }
    // Guarded: the dialog may delete itself on close, or go with its parent.
    QPointer<ZSslInfoDialog> dialog = new ZSslInfoDialog(parent);
    dialog->setSslInfo(ssl.chain, ssl.peerIp, text, ssl.protocol, ssl.cipher, ssl.usedBits, ssl.bits, ssl.certificateErrors);
    dialog->exec();
    delete dialog.data();
    // The dialog only informs, so closing it in whatever way counts as Ok.
    return ZMessageBox::Ok;
}

// Gives null without a job, outside a graphical application or off its thread, so callers must be
// ready for that.
QObject *JobUiDelegate::createClipboardUpdater(Vesk::Job *job, ClipboardUpdaterMode mode)
{
    if (!job || !clipboardReachable()) {
        return nullptr;
    }
    return new ClipboardUpdater(job, mode);
}

// Does nothing where the clipboard cannot be used; the caller is not told.
void JobUiDelegate::updateUrlInClipboard(const QUrl &src, const QUrl &dest)
{
    if (clipboardReachable()) {
        ClipboardUpdater::update(src, dest);
    }
}

void JobUiDelegate::showErrorMessage()
{
    ZJob *served = job();
    // A killed job carries an error code too, but it was stopped on purpose and is not reported as
    // a failure.
    if (!served || served->error() == ZJob::NoError || served->error() == ZJob::KilledJobError) {
        return;
    }
    if (WidgetsHandlerQuestion::canShowDialogs("an error message")) {
        ZDialogJobUiDelegate::showErrorMessage();
    }
}

void JobUiDelegate::slotWarning(ZJob *job, const QString &plain, const QString &rich)
{
    // The plain text decides: a warning with rich text alone is dropped, as are all warnings while
    // automatic handling is off.
    if (plain.isEmpty() || !isAutoWarningHandlingEnabled()) {
        return;
    }
    if (WidgetsHandlerQuestion::canShowDialogs("a warning")) {
        ZDialogJobUiDelegate::slotWarning(job, plain, rich);
    }
}

VeskWidgetJobUiDelegateFactory::VeskWidgetJobUiDelegateFactory() = default;

VeskWidgetJobUiDelegateFactory::~VeskWidgetJobUiDelegateFactory()
{
    // The core library would go on calling a factory that is gone.
    JobUiDelegateFactory *const plain = defaultJobUiDelegateFactory();
    // The plain default was read beforehand because clearing the V2 default may change it too. If
    // it belongs to another factory it is put back; if it is this one it must not be.
    if (defaultJobUiDelegateFactoryV2() == this) {
        setDefaultJobUiDelegateFactoryV2(nullptr);
        if (plain != this) {
            setDefaultJobUiDelegateFactory(plain);
        }
    } else if (plain == this) {
        setDefaultJobUiDelegateFactory(nullptr);
    }
}

ZJobUiDelegate *VeskWidgetJobUiDelegateFactory::newJobUiDelegate() const
{
    return new JobUiDelegate;
}

ZJobUiDelegate *VeskWidgetJobUiDelegateFactory::newJobUiDelegate(ZJobUiDelegate::Flags flags, QWidget *window) const
{
    return new JobUiDelegate(flags, window);
}

// Both objects are function statics, so calling this again registers the same pair. At exit they
// are destroyed in reverse order, the delegate before the factory, and each withdraws its own
// registration.
void Vesk::registerWidgetJobUiDelegate()
{
    static VeskWidgetJobUiDelegateFactory factory;
    setDefaultJobUiDelegateFactoryV2(&factory);
    static JobUiDelegate delegate;
    setDefaultJobUiDelegateExtension(&delegate);
}

// Runs when the library is loaded, for a linked program before main() and so before any
// QApplication. The constructors of the delegate and its default handlers therefore must not
// create widgets or rely on an application object.
Q_CONSTRUCTOR_FUNCTION(registerWidgetJobUiDelegate)
