/*
 * Shows modal message boxes and remembers answers the user does not want to be asked for again.
 * Each public box function fills a Box and passes it to run(), which first looks for a remembered
 * answer, otherwise executes a dialog, translates its button code and stores the answer if the
 * check box was ticked. The lookup and save functions are public as well and share one
 * configuration group with run(). Which configuration that is gets decided at each access, from a
 * process-wide pointer set by setDontShowAgainConfig().
 */
#include "zmessagebox.h"

#include "zconfig.h"
#include "zconfiggroup.h"
#include "zlocalizedstring.h"
#include "zmessagedialog.h"
#include "zsharedconfig.h"

#include <QPointer>
#include <QPushButton>

namespace
{
// Not owned. Null selects the application's own configuration.
ZConfig *s_dontShowAgainConfig = nullptr;

const QString &notificationGroup()
{
    static const QString name = QStringLiteral("Notification Messages");
    return name;
}

// The configuration of remembered answers, kept alive for one use.
struct ConfigGroup {
    // Set only when the application's configuration is used; it holds the reference that keeps
    // config valid. With a configuration set by the caller it stays null, and the caller answers
    // for the lifetime.
    ZSharedConfig::Ptr shared;
    ZConfig *config = nullptr;

    ConfigGroup()
    {
        config = s_dontShowAgainConfig;
        if (!config) {
            shared = ZSharedConfig::openConfig();
            config = shared.data();
        }
    }
    // The object this is called on should outlive the use of the returned group, since it may hold
    // the reference to the configuration behind it.
    ZConfigGroup group() const
    {
        return config->group(notificationGroup());
    }
};

// Decides how an answer is looked up and stored: as one of two actions, or as a plain "do not
// show". None, used by error boxes, switches remembering off even if a name were set.
enum class Kind {
    TwoActions,
    Continue,
    Information,
    None,
};

// Everything run() needs for one box. The defaults describe a box without a name, list or details,
// so the builders below set only what differs.
struct Box {
    QWidget *parent = nullptr;
    ZMessageDialog::Type type = ZMessageDialog::Information;
    QString text;
    QString title;
    ZGuiItem primary;
    ZGuiItem secondary;
    ZGuiItem cancel;
    QStringList items;
    QString details;
    QString dontAskAgainName;
    ZMessageBox::Options options;
    Kind kind = Kind::None;
};

// Translates the dialog's button code. Yes stands for the first button, so it means Continue in a
// continue box and PrimaryAction elsewhere. Codes not listed, such as Cancel, come out as Cancel.
ZMessageBox::ButtonCode answerOf(ZMessageDialog::Type type, int code)
{
    switch (code) {
    case QDialogButtonBox::Yes:
        return type == ZMessageDialog::WarningContinueCancel ? ZMessageBox::Continue : ZMessageBox::PrimaryAction;
    case QDialogButtonBox::No:
        return ZMessageBox::SecondaryAction;
    case QDialogButtonBox::Ok:
        return ZMessageBox::Ok;
    default:
        return ZMessageBox::Cancel;
    }
}

// Shows one box and returns its answer, or returns a remembered answer without creating a dialog.
// It blocks in a nested event loop, so other code can run, and objects can be deleted, before it
// returns.
ZMessageBox::ButtonCode run(const Box &box)
{
    const bool remembers = !box.dontAskAgainName.isEmpty() && box.kind != Kind::None;
    if (remembers) {
        if (box.kind == Kind::TwoActions) {
            // Left unset on purpose: shouldBeShownTwoActions() fills it exactly when it returns
            // false, the only case in which it is read.
            ZMessageBox::ButtonCode remembered;
            if (!ZMessageBox::shouldBeShownTwoActions(box.dontAskAgainName, remembered)) {
                return remembered;
            }
        } else if (!ZMessageBox::shouldBeShownContinue(box.dontAskAgainName)) {
            // The stored value says only that the box is not to be shown, so the answer follows
            // from the kind: Continue for a continue box, Ok for an information box.
            return box.kind == Kind::Continue ? ZMessageBox::Continue : ZMessageBox::Ok;
        }
    }

    // QPointer turns null if the dialog is deleted during exec(), which happens when its parent is
    // destroyed. A raw pointer would dangle there.
    QPointer<ZMessageDialog> dialog = new ZMessageDialog(box.type, box.text, box.parent);
    dialog->setCaption(box.title);
    dialog->setButtons(box.primary, box.secondary, box.cancel);
    dialog->setListWidgetItems(box.items);
    dialog->setDetails(box.details);
    if (remembers) {
        dialog->setDontAskAgainText(box.kind == Kind::Information ? i18n("Do not show this message again") : i18n("Do not ask again"));
    }
    if (box.options & ZMessageBox::Dangerous) {
        // Makes the button that declines the default, so that pressing Enter by reflex does not
        // start the action. A continue box has no secondary action, hence Cancel there.
        dialog->setDefaultButton(box.type == ZMessageDialog::WarningContinueCancel ? QDialogButtonBox::Cancel : QDialogButtonBox::No);
    }
    // Window modality needs a parent window to block; without one the box falls back to blocking
    // the application.
    dialog->setWindowModality((box.options & ZMessageBox::WindowModal) && box.parent ? Qt::WindowModal : Qt::ApplicationModal);

    const int code = dialog->exec();
    // The parent may have gone while the box was open, and the box with it.
    if (!dialog) {
        // No button was pressed, so the answer is the one that declines: Cancel if the type has
        // it, else the secondary action, else Ok. Returning here also skips storing, so a vanished
        // box leaves no remembered answer.
        return box.type == ZMessageDialog::WarningContinueCancel || box.type == ZMessageDialog::QuestionTwoActionsCancel
                || box.type == ZMessageDialog::WarningTwoActionsCancel
            ? ZMessageBox::Cancel
            : (box.kind == Kind::TwoActions ? ZMessageBox::SecondaryAction : ZMessageBox::Ok);
    }
    const ZMessageBox::ButtonCode answer = answerOf(box.type, code);
    // The check box belongs to the dialog, so its state has to be read before the delete below.
    const bool store = remembers && dialog->isDontAskAgainChecked();
    delete dialog;

    // Cancel is not stored, even with the check box ticked. For two-action boxes
    // saveDontShowAgainTwoActions() rejects it; for the others the test here does.
    if (store) {
        if (box.kind == Kind::TwoActions) {
            ZMessageBox::saveDontShowAgainTwoActions(box.dontAskAgainName, answer);
        } else if (answer == ZMessageBox::Continue || answer == ZMessageBox::Ok) {
            ZMessageBox::saveDontShowAgainContinue(box.dontAskAgainName);
        }
    }
    return answer;
}

// Fills a Box for the question and warning types with two actions. The cancel item is the standard
// one, which warningTwoActionsCancel() replaces with its caller's.
Box twoActions(ZMessageDialog::Type type,
               QWidget *parent,
               const QString &text,
               const QString &title,
               const ZGuiItem &primary,
               const ZGuiItem &secondary,
               const QString &name,
               ZMessageBox::Options options)
{
    Box box;
    box.parent = parent;
    box.type = type;
    box.text = text;
    box.title = title;
    box.primary = primary;
    box.secondary = secondary;
    box.cancel = ZStandardGuiItem::cancel();
    box.dontAskAgainName = name;
    box.options = options;
    box.kind = Kind::TwoActions;
    return box;
}

// Shared by the three continue functions; the list and detailed forms add their one extra field to
// the result. The secondary item stays a default one, as this type uses only Continue and Cancel.
Box continueCancel(QWidget *parent,
                   const QString &text,
                   const QString &title,
                   const ZGuiItem &cont,
                   const ZGuiItem &cancel,
                   const QString &name,
                   ZMessageBox::Options options)
{
    Box box;
    box.parent = parent;
    box.type = ZMessageDialog::WarningContinueCancel;
    box.text = text;
    box.title = title;
    box.primary = cont;
    box.cancel = cancel;
    box.dontAskAgainName = name;
    box.options = options;
    box.kind = Kind::Continue;
    return box;
}
}

ZMessageBox::ButtonCode ZMessageBox::questionTwoActions(QWidget *parent,
                                                        const QString &text,
                                                        const QString &title,
                                                        const ZGuiItem &primaryAction,
                                                        const ZGuiItem &secondaryAction,
                                                        const QString &dontAskAgainName,
                                                        Options options)
{
    return run(twoActions(ZMessageDialog::QuestionTwoActions, parent, text, title, primaryAction, secondaryAction, dontAskAgainName, options));
}

ZMessageBox::ButtonCode ZMessageBox::warningTwoActions(QWidget *parent,
                                                       const QString &text,
                                                       const QString &title,
                                                       const ZGuiItem &primaryAction,
                                                       const ZGuiItem &secondaryAction,
                                                       const QString &dontAskAgainName,
                                                       Options options)
{
    return run(twoActions(ZMessageDialog::WarningTwoActions, parent, text, title, primaryAction, secondaryAction, dontAskAgainName, options));
}

ZMessageBox::ButtonCode ZMessageBox::warningTwoActionsCancel(QWidget *parent,
                                                             const QString &text,
                                                             const QString &title,
                                                             const ZGuiItem &primaryAction,
                                                             const ZGuiItem &secondaryAction,
                                                             const ZGuiItem &cancelAction,
                                                             const QString &dontAskAgainName,
                                                             Options options)
{
    Box box = twoActions(ZMessageDialog::WarningTwoActionsCancel, parent, text, title, primaryAction, secondaryAction, dontAskAgainName, options);
    // Has to follow twoActions(), which has already put the standard cancel item there.
    box.cancel = cancelAction;
    return run(box);
}

ZMessageBox::ButtonCode ZMessageBox::warningContinueCancel(QWidget *parent,
                                                           const QString &text,
                                                           const QString &title,
                                                           const ZGuiItem &buttonContinue,
                                                           const ZGuiItem &buttonCancel,
                                                           const QString &dontAskAgainName,
                                                           Options options)
{
    return run(continueCancel(parent, text, title, buttonContinue, buttonCancel, dontAskAgainName, options));
}

ZMessageBox::ButtonCode ZMessageBox::warningContinueCancelList(QWidget *parent,
                                                               const QString &text,
                                                               const QStringList &items,
                                                               const QString &title,
                                                               const ZGuiItem &buttonContinue,
                                                               const ZGuiItem &buttonCancel,
                                                               const QString &dontAskAgainName,
                                                               Options options)
{
    Box box = continueCancel(parent, text, title, buttonContinue, buttonCancel, dontAskAgainName, options);
    box.items = items;
    return run(box);
}

ZMessageBox::ButtonCode ZMessageBox::warningContinueCancelDetailed(QWidget *parent,
                                                                   const QString &text,
                                                                   const QString &title,
                                                                   const ZGuiItem &buttonContinue,
                                                                   const ZGuiItem &buttonCancel,
                                                                   const QString &dontAskAgainName,
                                                                   Options options,
                                                                   const QString &details)
{
    Box box = continueCancel(parent, text, title, buttonContinue, buttonCancel, dontAskAgainName, options);
    box.details = details;
    return run(box);
}

// Has a single OK button, so the answer from run() carries no choice and is dropped. With a
// remembered name the call returns without showing anything.
void ZMessageBox::information(QWidget *parent, const QString &text, const QString &title, const QString &dontShowAgainName, Options options)
{
    Box box;
    box.parent = parent;
    box.type = ZMessageDialog::Information;
    box.text = text;
    box.title = title;
    box.primary = ZStandardGuiItem::ok();
    box.dontAskAgainName = dontShowAgainName;
    box.options = options;
    box.kind = Kind::Information;
    run(box);
}

// Takes no name and leaves the kind at None, so an error is shown on each call and cannot be
// silenced by the user.
void ZMessageBox::error(QWidget *parent, const QString &text, const QString &title, Options options)
{
    Box box;
    box.parent = parent;
    box.type = ZMessageDialog::Error;
    box.text = text;
    box.title = title;
    box.primary = ZStandardGuiItem::ok();
    box.options = options;
    run(box);
}

void ZMessageBox::setDontShowAgainConfig(ZConfig *config)
{
    // Only the pointer is kept. It is read again at each lookup or save, so a change takes effect
    // from the next one, and answers stored in the former configuration are not carried over.
    s_dontShowAgainConfig = config;
}

// Returns true, with result untouched, for an empty name, a missing entry or a value it does not
// recognise; callers may read result only after false. Case is ignored, so "Yes" and "TRUE" both
// mean PrimaryAction.
bool ZMessageBox::shouldBeShownTwoActions(const QString &dontShowAgainName, ButtonCode &result)
{
    if (dontShowAgainName.isEmpty()) {
        return true;
    }
    // The temporary ConfigGroup lives until the end of this statement, long enough for the read;
    // the value kept is a string of its own.
    const QString value = ConfigGroup().group().readEntry(dontShowAgainName, QString()).toLower();
    if (value == QLatin1String("yes") || value == QLatin1String("true")) {
        result = PrimaryAction;
        return false;
    }
    if (value == QLatin1String("no") || value == QLatin1String("false")) {
        result = SecondaryAction;
        return false;
    }
    return true;
}

bool ZMessageBox::shouldBeShownContinue(const QString &dontShowAgainName)
{
    if (dontShowAgainName.isEmpty()) {
        return true;
    }
    // The default of true makes a box without an entry show.
    return ConfigGroup().group().readEntry(dontShowAgainName, true);
}

// Ignores an empty name and codes other than the two actions, so run() can pass on Cancel without
// testing for it. The words written are ones shouldBeShownTwoActions() reads back.
void ZMessageBox::saveDontShowAgainTwoActions(const QString &dontShowAgainName, ButtonCode result)
{
    if (dontShowAgainName.isEmpty() || (result != PrimaryAction && result != SecondaryAction)) {
        return;
    }
    // A named object rather than a temporary: it has to keep the configuration alive until sync()
    // is done. Being declared before group, it is also destroyed after it.
    ConfigGroup config;
    ZConfigGroup group = config.group();
    group.writeEntry(dontShowAgainName, result == PrimaryAction ? QStringLiteral("yes") : QStringLiteral("no"), ZConfigBase::Persistent);
    group.sync();
}

void ZMessageBox::saveDontShowAgainContinue(const QString &dontShowAgainName)
{
    if (dontShowAgainName.isEmpty()) {
        return;
    }
    ConfigGroup config;
    ZConfigGroup group = config.group();
    // Stores false because the entry answers "should this be shown", the question
    // shouldBeShownContinue() reads it for.
    group.writeEntry(dontShowAgainName, false, ZConfigBase::Persistent);
    group.sync();
}

// Works for both kinds of box: once the entry is gone, the two lookups fall back to their
// defaults, an empty string and true, and both of these mean show.
void ZMessageBox::enableMessage(const QString &dontShowAgainName)
{
    if (dontShowAgainName.isEmpty()) {
        return;
    }
    ConfigGroup config;
    ZConfigGroup group = config.group();
    group.deleteEntry(dontShowAgainName, ZConfigBase::Persistent);
    group.sync();
}
