/*
 * Answers rename, skip, delete and message box requests by showing a dialog and emitting the
 * matching result signal. A request is answered at once, on the calling thread, when a remembered
 * choice settles it (delete and message boxes) or when the application cannot show dialogs.
 * Otherwise its arguments are copied into a function that runs on the GUI thread, shows the dialog
 * without blocking and emits the answer when the dialog finishes. Callers must therefore be
 * connected before they ask. No answer comes when the handler, or a job that was given, is
 * destroyed in the meantime.
 */
#include "widgetsaskuseractionhandler.h"
#include "widgetsaskuseractionhandler_p.h"

#include "metadata.h"
#include "renamedialog.h"
#include "skipdialog.h"
#include "veskwidgetsdebug.h"
#include "widgetshandlerquestion_p.h"
#include "zconfig.h"
#include "zconfiggroup.h"
#include "zjob.h"
#include "zjobwidgets.h"
#include "zlocalizedstring.h"
#include "zmessagedialog.h"
#include "zsharedconfig.h"
#include "zsslinfodialog.h"
#include "zstandardguiitem.h"

#include <QApplication>
#include <QRegularExpression>

#include <utility>

using namespace Vesk;

namespace
{
// A static inside the function is initialised once, at first use, even when requests arrive from
// several threads together.
const QString &confirmationsGroup()
{
    static const QString name = QStringLiteral("Confirmations");
    return name;
}

const QString &notificationGroup()
{
    static const QString name = QStringLiteral("Notification Messages");
    return name;
}

// Used both to look a confirmation up and to store it; the two must name the same file, or a
// ticked box would have no effect.
QString deleteConfigFile()
{
    return QStringLiteral("veskrc");
}

QString messageConfigFile()
{
    return QStringLiteral("veskslaverc");
}

// Requests may come from any thread: the dialogs are built on the GUI
// thread, so only the application's kind decides.
bool canShowDialogs(const char *request)
{
    return WidgetsHandlerQuestion::hasWidgets(request);
}

// Runs @p function on the GUI thread: at once when called there, queued
// from any other thread.
template<typename Function>
void postToGuiThread(Function &&function)
{
    // The application object lives on the GUI thread, so the automatic connection type compares
    // the caller's thread with that one. A queued function runs after the caller has returned: it
    // must hold copies or guarded pointers, never references to the caller's locals.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Function>(function), Qt::AutoConnection);
}

// A job that was given but is gone can no longer be answered; a job
// never given (null) is answered all the same.
struct JobGuard {
    explicit JobGuard(ZJob *job)
        : job(job)
        , pointer(job)
        , given(job != nullptr)
    {
    }
    // For a job that was given and then destroyed, given is true and the pointer is null, so this
    // is true. For a request made with a null job, given is false and this stays false, although
    // the pointer is null as well.
    bool gone() const
    {
        return given && !pointer;
    }
    // The plain pointer is what the result signals carry, so use it only after gone() has answered
    // false.
    ZJob *job;
    QPointer<ZJob> pointer;
    bool given;
};

// An empty name means that the question has no stored setting: none is looked up, no checkbox is
// offered and nothing is written.
struct DeleteKey {
    QString name;
    // True means ask. It applies when the configuration has no entry under the name.
    bool defaultValue = true;
};

// The remembered confirmation a question consults. Deleting instead of
// trashing has none: the user asked to trash, and a "do not ask again"
// given for permanent deletion must not make the file vanish unwarned.
DeleteKey deleteKey(AskUserActionInterface::DeletionType type)
{
    switch (type) {
    case AskUserActionInterface::Trash:
        // Off by default: without a stored entry, moving to the trash is allowed with no dialog,
        // unless the caller forces the confirmation.
        return {QStringLiteral("ConfirmTrash"), false};
    case AskUserActionInterface::EmptyTrash:
        return {QStringLiteral("ConfirmEmptyTrash"), true};
    case AskUserActionInterface::Delete:
        return {QStringLiteral("ConfirmDelete"), true};
    case AskUserActionInterface::DeleteInsteadOfTrash:
        break;
    }
    return {};
}

// Everything in a delete dialog that depends on the kind of deletion. The type stays a plain
// question unless deleteTexts() raises it to a warning, and an empty icon name leads to a null
// icon being set.
struct DeleteTexts {
    ZMessageDialog::Type type = ZMessageDialog::QuestionTwoActions;
    QString iconName;
    QString message;
    QString caption;
    ZGuiItem primary;
};

// The single form needs exactly one name, and the conditional operator evaluates names.first()
// only then, so an empty list never reaches it. Every other count, 0 included, takes the plural
// call. The text for emptying the trash does not use the names at all.
DeleteTexts deleteTexts(AskUserActionInterface::DeletionType type, const QStringList &names)
{
    const bool single = names.size() == 1;
    const int count = names.size();
    DeleteTexts texts;
    switch (type) {
    case AskUserActionInterface::Delete:
        texts.iconName = QStringLiteral("dialog-warning");
        texts.message = single ? xi18nc("@info",
                                        "Do you really want to permanently delete this item?<nl/><nl/><filename>%1</filename><nl/><nl/>"
                                        "<emphasis strong='true'>This action cannot be undone.</emphasis>",
                                        names.first())
                               : xi18ncp("@info",
                                         "Do you really want to permanently delete this %1 item?<nl/><nl/>"
                                         "<emphasis strong='true'>This action cannot be undone.</emphasis>",
                                         "Do you really want to permanently delete these %1 items?<nl/><nl/>"
                                         "<emphasis strong='true'>This action cannot be undone.</emphasis>",
                                         count);
        texts.caption = i18n("Delete Permanently");
        texts.primary = ZGuiItem(i18nc("@action:button", "Delete Permanently"), QStringLiteral("edit-delete"));
        break;
    case AskUserActionInterface::Trash:
        texts.message = single ? xi18nc("@info", "Do you really want to move this item to the Trash?<nl/><filename>%1</filename>", names.first())
                               : xi18ncp("@info",
                                         "Do you really want to move this %1 item to the Trash?",
                                         "Do you really want to move these %1 items to the Trash?",
                                         count);
        texts.caption = i18n("Move to Trash");
        texts.primary = ZGuiItem(i18nc("@action:button", "Move to Trash"), QStringLiteral("user-trash"));
        break;
    case AskUserActionInterface::EmptyTrash:
        texts.iconName = QStringLiteral("dialog-warning");
        texts.message = xi18nc("@info",
                               "Do you want to permanently delete all items from the Trash?<nl/><nl/>"
                               "<emphasis strong='true'>This action cannot be undone.</emphasis>");
        texts.caption = i18n("Delete Permanently");
        texts.primary = ZGuiItem(i18nc("@action:button", "Empty Trash"), QStringLiteral("user-trash"));
        break;
    case AskUserActionInterface::DeleteInsteadOfTrash:
        // The user asked for something recoverable and is now offered a permanent deletion, so
        // this one is a warning instead of a question.
        texts.type = ZMessageDialog::WarningTwoActions;
        texts.message = single ? xi18nc("@info",
                                        "Moving this item to Trash failed as it is too large. Permanently delete it instead?<nl/><nl/>"
                                        "<filename>%1</filename><nl/><nl/><emphasis strong='true'>This action cannot be undone.</emphasis>",
                                        names.first())
                               : xi18ncp("@info",
                                         "Moving this %1 item to Trash failed as it is too large. Permanently delete it instead?<nl/>"
                                         "<emphasis strong='true'>This action cannot be undone.</emphasis>",
                                         "Moving these %1 items to Trash failed as they are too large. Permanently delete them instead?<nl/><nl/>"
                                         "<emphasis strong='true'>This action cannot be undone.</emphasis>",
                                         count);
        texts.caption = i18n("Delete Permanently");
        texts.primary = ZGuiItem(i18nc("@action:button", "Delete Permanently"), QStringLiteral("edit-delete"));
        break;
    }
    return texts;
}

// How a message type maps to the dialog: its kind, whether a third button is set, and the checkbox
// text, which is empty for types whose answer is not kept.
struct MessageBoxKind {
    ZMessageDialog::Type dialogType = ZMessageDialog::Information;
    bool hasCancel = false;
    QString dontAskAgainText;
};

// Fills the kind and answers true for types shown in a ZMessageDialog. False leaves the kind
// untouched and covers two cases that the caller must tell apart: SslInfo, which has a dialog of
// its own, and numbers that are no known type.
bool messageBoxKind(AskUserActionInterface::MessageDialogType type, MessageBoxKind *kind)
{
    const QString askAgain = i18nc("@option:check", "Do not ask again");
    switch (type) {
    case AskUserActionInterface::QuestionTwoActions:
        *kind = {ZMessageDialog::QuestionTwoActions, false, askAgain};
        return true;
    case AskUserActionInterface::QuestionTwoActionsCancel:
        *kind = {ZMessageDialog::QuestionTwoActionsCancel, true, askAgain};
        return true;
    case AskUserActionInterface::WarningTwoActions:
        *kind = {ZMessageDialog::WarningTwoActions, false, askAgain};
        return true;
    case AskUserActionInterface::WarningTwoActionsCancel:
        *kind = {ZMessageDialog::WarningTwoActionsCancel, true, askAgain};
        return true;
    case AskUserActionInterface::WarningContinueCancel:
        *kind = {ZMessageDialog::WarningContinueCancel, true, askAgain};
        return true;
    case AskUserActionInterface::Information:
        *kind = {ZMessageDialog::Information, false, i18nc("@option:check", "Do not show this message again")};
        return true;
    case AskUserActionInterface::Notice:
        *kind = {ZMessageDialog::Sorry, false, QString()};
        return true;
    case AskUserActionInterface::Error:
        *kind = {ZMessageDialog::Error, false, QString()};
        return true;
    case AskUserActionInterface::SslInfo:
        break;
    }
    return false;
}

// A range test on the numeric values of the enum: reordering it, or inserting a type between the
// two ends, changes which types are read and stored as a choice between two actions.
bool isTwoActions(AskUserActionInterface::MessageDialogType type)
{
    return type >= AskUserActionInterface::QuestionTwoActions && type <= AskUserActionInterface::WarningTwoActionsCancel;
}

// The answer the user chose to keep for @p name, or 0 when there is none.
int rememberedAnswer(AskUserActionInterface::MessageDialogType type, const QString &name)
{
    if (name.isEmpty()) {
        // 0 stands for "no answer kept", and the caller tests for exactly that, so a real answer
        // has to be a non-zero code.
        return 0;
    }
    // Read afresh: the answer may have been stored from the GUI thread
    // since this thread last looked.
    const ZConfig config(messageConfigFile(), ZConfig::FullConfig);
    const ZConfigGroup group = config.group(notificationGroup());
    if (isTwoActions(type)) {
        // Read as text, not as a bool, because three outcomes are needed: primary, secondary and
        // not stored. Both spellings are accepted in either letter case; rememberAnswer() writes a
        // bool.
        const QString value = group.readEntry(name, QString()).toLower();
        if (value == QLatin1String("yes") || value == QLatin1String("true")) {
            return AskUserActionInterface::PrimaryAction;
        }
        if (value == QLatin1String("no") || value == QLatin1String("false")) {
            return AskUserActionInterface::SecondaryAction;
        }
        // A missing entry or any other text counts as no answer, so the user is asked again.
        return 0;
    }
    if (type == AskUserActionInterface::WarningContinueCancel) {
        // Here the entry means "show this again". Missing or true gives 0 and the dialog appears;
        // false, stored after the box was ticked, gives Continue without a dialog.
        return group.readEntry(name, true) ? 0 : AskUserActionInterface::Continue;
    }
    if (type == AskUserActionInterface::Information) {
        return group.readEntry(name, true) ? 0 : AskUserActionInterface::Ok;
    }
    return 0;
}

// The counterpart of rememberedAnswer(): both must agree on file, group and meaning of the value.
// Do not pass Cancel for a two-action type, since anything but PrimaryAction is stored as false
// and would come back as SecondaryAction.
void rememberAnswer(AskUserActionInterface::MessageDialogType type, const QString &name, int answer)
{
    if (name.isEmpty()) {
        return;
    }
    bool value;
    if (isTwoActions(type)) {
        value = answer == AskUserActionInterface::PrimaryAction;
    } else if (type == AskUserActionInterface::WarningContinueCancel || type == AskUserActionInterface::Information) {
        // There is just one answer worth keeping for these types, so the entry records only that
        // the box need not appear again.
        value = false;
    } else {
        // The remaining types keep nothing, and rememberedAnswer() likewise returns 0 for them.
        return;
    }
    ZSharedConfig::Ptr config = ZSharedConfig::openConfig(messageConfigFile(), ZConfig::FullConfig);
    ZConfigGroup group = config->group(notificationGroup());
    group.writeEntry(name, value);
    // Written out at once, because rememberedAnswer() opens the file afresh instead of sharing
    // this object.
    group.sync();
}

// Metadata is text and may be absent or malformed: "256" gives 256, while an empty string, "abc"
// and "-1" all give 0.
int boundedBitCount(const QString &text)
{
    bool ok = false;
    const int bits = text.toInt(&ok);
    return ok && bits >= 0 ? bits : 0;
}
}

// A trash path "/12-report.txt" becomes "report.txt". With an empty id, "/-report.txt" loses its
// prefix only for EmptyTrashId::Stripped and is otherwise shown whole. The patterns are anchored
// at the start, so "/12-photos/7-cat.png" becomes "photos/7-cat.png": numbers further down belong
// to the user's own names.
QString Vesk::deletionDisplayName(const QUrl &url, EmptyTrashId emptyId)
{
    if (url.scheme() == QLatin1String("trash")) {
        // Trash entries are stored as "/<id>-<name>".
        static const QRegularExpression numbered(QStringLiteral("^/[0-9]+-"));
        static const QRegularExpression numberedOrEmpty(QStringLiteral("^/[0-9]*-"));
        QString path = url.path(QUrl::FullyDecoded);
        const QRegularExpressionMatch match = (emptyId == EmptyTrashId::Stripped ? numberedOrEmpty : numbered).match(path);
        if (match.hasMatch()) {
            path.remove(0, match.capturedLength());
        }
        return path;
    }
    // Local files are shown as plain paths; for other URLs the display form leaves out a password.
    return url.toDisplayString(QUrl::PreferLocalFile);
}

// Turns the string metadata of a connection into typed values. The chain arrives as PEM texts
// joined by the character 0x01, and empty pieces are skipped, so a trailing separator does not
// count as a broken certificate.
SslConnectionDetails SslConnectionDetails::fromMetaData(const Vesk::MetaData &metaData)
{
    SslConnectionDetails details;
    const QStringList parts = metaData.value(QStringLiteral("ssl_peer_chain")).split(QChar(0x01), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QSslCertificate certificate(part.toUtf8(), QSsl::Pem);
        if (certificate.isNull()) {
            // One unreadable certificate marks the whole chain as not decoded. Those before it
            // stay in the list, so test this flag before using the chain; the message box shows a
            // notice instead of the details.
            details.chainDecoded = false;
            break;
        }
        details.chain.append(certificate);
    }
    details.peerIp = metaData.value(QStringLiteral("ssl_peer_ip"));
    details.protocol = metaData.value(QStringLiteral("ssl_protocol_version"));
    details.cipher = metaData.value(QStringLiteral("ssl_cipher"));
    details.usedBits = boundedBitCount(metaData.value(QStringLiteral("ssl_cipher_used_bits")));
    details.bits = boundedBitCount(metaData.value(QStringLiteral("ssl_cipher_bits")));
    details.certificateErrors = ZSslInfoDialog::certificateErrorsFromString(metaData.value(QStringLiteral("ssl_cert_errors")));
    return details;
}

WidgetsAskUserActionHandler::WidgetsAskUserActionHandler(QObject *parent)
    : AskUserActionInterface(parent)
    , d(new WidgetsAskUserActionHandlerPrivate(this))
{
}

WidgetsAskUserActionHandler::~WidgetsAskUserActionHandler() = default;

// The window is read when a dialog is built, not when the question is asked, so a change made here
// also applies to questions still waiting for the GUI thread.
void WidgetsAskUserActionHandler::setWindow(QWidget *window)
{
    d->window = window;
}

void WidgetsAskUserActionHandler::askUserRename(ZJob *job,
                                                const QString &title,
                                                const QUrl &src,
                                                const QUrl &dest,
                                                Vesk::RenameDialog_Options options,
                                                quint64 sizeSrc,
                                                quint64 sizeDest,
                                                const QDateTime &ctimeSrc,
                                                const QDateTime &ctimeDest,
                                                const QDateTime &mtimeSrc,
                                                const QDateTime &mtimeDest)
{
    if (!canShowDialogs("a rename question")) {
        // Emitted before the call returns, on the caller's own thread, unlike an answer that comes
        // from a dialog.
        Q_EMIT askUserRenameResult(AnswerCancel, QUrl(), job);
        return;
    }
    // The function may run much later. The guarded pointers let it notice that the handler or the
    // job was destroyed while it was queued.
    QPointer<WidgetsAskUserActionHandler> self(this);
    const JobGuard guard(job);
    postToGuiThread([=] {
        if (!self || guard.gone()) {
            return;
        }
        ZJob *const job = guard.pointer;
        auto *dialog = new RenameDialog(WidgetsHandlerQuestion::window(job, self->d->window), title, src, dest, options, sizeSrc, sizeDest, ctimeSrc, ctimeDest, mtimeSrc, mtimeDest);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        if (job) {
            // A job that ends by itself no longer needs the answer, so its dialog closes with it.
            // Rejecting also emits the dialog's finished signal and thus runs the slot below.
            connect(job, &ZJob::finished, dialog, &QDialog::reject);
        }
        // With the handler as context object the connection goes away when the handler is
        // destroyed, so the slot can use self unchecked. The job has no such tie and is checked
        // again, since it may have died while the dialog was open.
        connect(dialog, &QDialog::finished, self, [self, dialog, guard](int result) {
            if (guard.gone()) {
                return;
            }
            const auto answer = RenameDialog_Result(result);
            // The dialog can still be read here: deletion on close is deferred to the event loop.
            // An automatic rename takes the URL the dialog proposes for it; every other answer
            // carries newDestUrl().
            const QUrl url = answer == AnswerAutoRename ? dialog->autoDestUrl() : dialog->newDestUrl();
            Q_EMIT self->askUserRenameResult(answer, url, guard.job);
        });
        dialog->show();
    });
}

// Follows the same path as askUserRename(), but the dialog's finish code is the entire answer, so
// the slot does not need the dialog.
void WidgetsAskUserActionHandler::askUserSkip(ZJob *job, Vesk::SkipDialog_Options options, const QString &errorText)
{
    if (!canShowDialogs("a skip question")) {
        Q_EMIT askUserSkipResult(AnswerCancel, job);
        return;
    }
    QPointer<WidgetsAskUserActionHandler> self(this);
    const JobGuard guard(job);
    postToGuiThread([=] {
        if (!self || guard.gone()) {
            return;
        }
        ZJob *const job = guard.pointer;
        auto *dialog = new SkipDialog(WidgetsHandlerQuestion::window(job, self->d->window), options, errorText);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        if (job) {
            connect(job, &ZJob::finished, dialog, &QDialog::reject);
        }
        // The handler is again the context object, and the job is checked again because it may be
        // destroyed while the user decides.
        connect(dialog, &QDialog::finished, self, [self, guard](int result) {
            if (!guard.gone()) {
                Q_EMIT self->askUserSkipResult(SkipDialog_Result(result), guard.job);
            }
        });
        dialog->show();
    });
}

void WidgetsAskUserActionHandler::askUserDelete(const QList<QUrl> &urls, DeletionType deletionType, ConfirmationType confirmationType, QWidget *parent)
{
    // Stays empty for a forced confirmation, which turns off the lookup, the checkbox and the
    // storing together.
    DeleteKey key;
    if (confirmationType != ForceConfirmation) {
        key = deleteKey(deletionType);
        if (!key.name.isEmpty()) {
            const ZConfig config(deleteConfigFile(), ZConfig::NoGlobals);
            // Tested before the check for dialogs, so a program without widgets still gets its yes
            // when the question is off. For example, ConfirmDelete stored as false allows the
            // deletion here without a dialog.
            if (!config.group(confirmationsGroup()).readEntry(key.name, key.defaultValue)) {
                Q_EMIT askUserDeleteResult(true, urls, deletionType, parent);
                return;
            }
        }
    }
    if (!canShowDialogs("a delete confirmation")) {
        // Nobody can be asked, so the deletion is refused, not assumed to be wanted.
        Q_EMIT askUserDeleteResult(false, urls, deletionType, parent);
        return;
    }

    QPointer<WidgetsAskUserActionHandler> self(this);
    // The parent can be destroyed before the dialog is built or while it is open. The dialog and
    // the result signal then get null instead of a dangling pointer.
    const QPointer<QWidget> guardedParent(parent);
    postToGuiThread([=] {
        if (!self) {
            return;
        }
        QStringList names;
        names.reserve(urls.size());
        for (const QUrl &url : urls) {
            names.append(deletionDisplayName(url, EmptyTrashId::Kept));
        }
        const DeleteTexts texts = deleteTexts(deletionType, names);
        QWidget *const window = guardedParent.data();

        auto *dialog = new ZMessageDialog(texts.type, texts.message, window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setCaption(texts.caption);
        dialog->setIcon(texts.iconName.isEmpty() ? QIcon() : QIcon::fromTheme(texts.iconName));
        dialog->setButtons(texts.primary, ZStandardGuiItem::cancel(), ZStandardGuiItem::cancel());
        // The delete and trash texts already contain a single name; several names go into a list
        // below the message.
        if (names.size() != 1) {
            dialog->setListWidgetItems(names);
        }
        if (!key.name.isEmpty()) {
            dialog->setDontAskAgainText(i18nc("@option:checkbox", "Do not ask again"));
            dialog->setDontAskAgainChecked(false);
        }
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QDialog::finished, self, [self, dialog, urls, deletionType, key, guardedParent](int code) {
            // Any code other than Yes refuses, including the 0 that reject() reports for Escape.
            const bool allowed = code == QDialogButtonBox::Yes;
            Q_EMIT self->askUserDeleteResult(allowed, urls, deletionType, guardedParent.data());
            // A refusal stores nothing, even with the box ticked: otherwise later deletions would
            // be allowed on the strength of a no.
            if (allowed && !key.name.isEmpty()) {
                // Checking the box turns the question off; leaving it
                // unchecked turns a question that was off on again.
                ZSharedConfig::Ptr config = ZSharedConfig::openConfig(deleteConfigFile(), ZConfig::NoGlobals);
                ZConfigGroup group = config->group(confirmationsGroup());
                group.writeEntry(key.name, !dialog->isDontAskAgainChecked());
                group.sync();
            }
        });
        dialog->show();
    });
}

// The checks run in a fixed order: kept answer, known type, ability to show dialogs. Each failing
// or settled check emits a result before returning, so the asker is not left waiting. After that
// SslInfo takes its own branch and all other types share one dialog.
void WidgetsAskUserActionHandler::requestUserMessageBox(MessageDialogType type,
                                                        const QString &text,
                                                        const QString &caption,
                                                        const QString &primaryButtonText,
                                                        const QString &secondaryButtonText,
                                                        const QString &primaryIconName,
                                                        const QString &secondaryIconName,
                                                        const QString &dontAskAgainName,
                                                        const QString &details,
                                                        const Vesk::MetaData &metaData,
                                                        QWidget *parent)
{
    // Comes first so that a kept answer works in programs without widgets too.
    if (const int remembered = rememberedAnswer(type, dontAskAgainName)) {
        Q_EMIT messageBoxResult(remembered);
        return;
    }

    MessageBoxKind kind;
    const bool known = messageBoxKind(type, &kind);
    if (!known && type != SslInfo) {
        qCWarning(veskWidgetsLog) << "Unknown message dialog type" << int(type);
        Q_EMIT messageBoxResult(Cancel);
        return;
    }
    if (!canShowDialogs("a message box")) {
        Q_EMIT messageBoxResult(Cancel);
        return;
    }

    QPointer<WidgetsAskUserActionHandler> self(this);
    const QPointer<QWidget> guardedParent(parent);
    // Called on the GUI thread only, once the dialog is about to be built. The given parent wins
    // while it exists; if it was null or has been destroyed, the handler's window is used.
    auto windowOf = [guardedParent](WidgetsAskUserActionHandler *handler) -> QWidget * {
        return WidgetsHandlerQuestion::window(nullptr, guardedParent ? guardedParent.data() : handler->d->window.data());
    };

    if (type == SslInfo) {
        // Decoded on the calling thread, so the queued function carries the finished values and
        // not the metadata.
        const SslConnectionDetails ssl = SslConnectionDetails::fromMetaData(metaData);
        postToGuiThread([=] {
            if (!self) {
                return;
            }
            QWidget *const window = windowOf(self);
            if (ssl.chainDecoded) {
                auto *dialog = new ZSslInfoDialog(window);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->setSslInfo(ssl.chain, ssl.peerIp, text, ssl.protocol, ssl.cipher, ssl.usedBits, ssl.bits, ssl.certificateErrors);
                // The dialog only informs, so there is no choice to pass on; Cancel tells the
                // asker that it has been closed.
                connect(dialog, &QDialog::finished, self, [self] {
                    Q_EMIT self->messageBoxResult(Cancel);
                });
                dialog->show();
                return;
            }
            auto *dialog = new ZMessageDialog(ZMessageDialog::Information, i18n("The peer SSL certificate chain appears to be corrupt."), window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setCaption(i18n("SSL"));
            dialog->setButtons(ZStandardGuiItem::ok(), ZStandardGuiItem::no(), ZStandardGuiItem::cancel());
            connect(dialog, &QDialog::finished, self, [self](int code) {
                Q_EMIT self->messageBoxResult(code == QDialogButtonBox::Ok ? Ok : Cancel);
            });
            dialog->show();
        });
        return;
    }

    postToGuiThread([=] {
        if (!self) {
            return;
        }
        auto *dialog = new ZMessageDialog(kind.dialogType, text, windowOf(self));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setCaption(caption);
        // An empty third item goes to types without a cancel choice. The texts and icons of the
        // other two come from the caller unchanged.
        dialog->setButtons(ZGuiItem(primaryButtonText, primaryIconName),
                           ZGuiItem(secondaryButtonText, secondaryIconName),
                           kind.hasCancel ? ZStandardGuiItem::cancel() : ZGuiItem());
        dialog->setDetails(details);
        // A box with no name to keep the answer under would promise what it
        // cannot do.
        dialog->setDontAskAgainText(dontAskAgainName.isEmpty() ? QString() : kind.dontAskAgainText);
        dialog->setDontAskAgainChecked(false);
        dialog->setOpenExternalLinks(true);
        connect(dialog, &QDialog::finished, self, [self, dialog, type, kind, dontAskAgainName](int code) {
            int answer = 0;
            switch (code) {
            case QDialogButtonBox::Ok:
                answer = Ok;
                break;
            case QDialogButtonBox::Yes:
                // The first button of a continue-or-cancel warning also reports Yes. The asker
                // expects Continue for that type, and rememberedAnswer() returns the same code for
                // it.
                answer = kind.dialogType == ZMessageDialog::WarningContinueCancel ? Continue : PrimaryAction;
                break;
            case QDialogButtonBox::No:
                answer = SecondaryAction;
                break;
            case QDialogButtonBox::Cancel:
                // Returns before the step that stores answers, so cancelling with the box ticked
                // is not remembered as the secondary action.
                Q_EMIT self->messageBoxResult(Cancel);
                return;
            default:
                // Whoever asked still waits for an answer.
                qCWarning(veskWidgetsLog) << "Unknown message dialog result" << code;
                Q_EMIT self->messageBoxResult(Cancel);
                return;
            }
            Q_EMIT self->messageBoxResult(answer);
            // Reached only with a real answer. For instance, No on a two-action question stores
            // false, and the next request under the same name is answered SecondaryAction without
            // a dialog.
            if (dialog->isDontAskAgainChecked()) {
                rememberAnswer(type, dontAskAgainName, answer);
            }
        });
        dialog->show();
    });
}
