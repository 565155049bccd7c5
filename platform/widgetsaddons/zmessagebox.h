#ifndef ZMESSAGEBOX_H
#define ZMESSAGEBOX_H

#include "brix5widgetsaddons_export.h"
#include "zguiitem.h"
#include "zstandardguiitem.h"

#include <QFlags>
#include <QString>
#include <QStringList>

class QWidget;
class ZConfig;

/**
 * Modal message boxes: each function shows one box, waits in a nested event
 * loop for the user and returns the answer.
 *
 * A box given a do-not-ask-again name shows a check box; a real choice made
 * with it checked (Continue, the primary or the secondary action) is stored
 * under that name in the group "Notification Messages" of the configuration
 * set with setDontShowAgainConfig(), else of the application's own
 * "<appname>rc". Two-action boxes store "yes" for the primary and "no" for
 * the secondary action, continue and information boxes false. A remembered
 * answer returns at once without a window. Cancel, Escape and the window's
 * close button store nothing.
 *
 * Escape and closing answer Cancel when the box has one, else the secondary
 * action, else OK. Texts are plain unless they start with "<qt>" or "<html>".
 */
namespace ZMessageBox
{
enum ButtonCode {
    Ok = 1,
    Cancel = 2,
    PrimaryAction = 3,
    SecondaryAction = 4,
    Continue = 5,
};

enum Option {
    NoOptions = 0,
    Notify = 0x1, ///< the box is a notification worth drawing attention to
    Dangerous = 0x4, ///< the safe button (secondary, or Cancel) is the default
    WindowModal = 0x20, ///< modal to its parent window only, not the application
};
Q_DECLARE_FLAGS(Options, Option)

BRIX5WIDGETSADDONS_EXPORT ButtonCode questionTwoActions(QWidget *parent,
                                                        const QString &text,
                                                        const QString &title,
                                                        const ZGuiItem &primaryAction,
                                                        const ZGuiItem &secondaryAction,
                                                        const QString &dontAskAgainName = QString(),
                                                        Options options = Notify);

BRIX5WIDGETSADDONS_EXPORT ButtonCode warningTwoActions(QWidget *parent,
                                                       const QString &text,
                                                       const QString &title,
                                                       const ZGuiItem &primaryAction,
                                                       const ZGuiItem &secondaryAction,
                                                       const QString &dontAskAgainName = QString(),
                                                       Options options = Options(Notify | Dangerous));

BRIX5WIDGETSADDONS_EXPORT ButtonCode warningTwoActionsCancel(QWidget *parent,
                                                             const QString &text,
                                                             const QString &title,
                                                             const ZGuiItem &primaryAction,
                                                             const ZGuiItem &secondaryAction,
                                                             const ZGuiItem &cancelAction = ZStandardGuiItem::cancel(),
                                                             const QString &dontAskAgainName = QString(),
                                                             Options options = Notify);

BRIX5WIDGETSADDONS_EXPORT ButtonCode warningContinueCancel(QWidget *parent,
                                                           const QString &text,
                                                           const QString &title = QString(),
                                                           const ZGuiItem &buttonContinue = ZStandardGuiItem::cont(),
                                                           const ZGuiItem &buttonCancel = ZStandardGuiItem::cancel(),
                                                           const QString &dontAskAgainName = QString(),
                                                           Options options = Notify);

BRIX5WIDGETSADDONS_EXPORT ButtonCode warningContinueCancelList(QWidget *parent,
                                                               const QString &text,
                                                               const QStringList &items,
                                                               const QString &title = QString(),
                                                               const ZGuiItem &buttonContinue = ZStandardGuiItem::cont(),
                                                               const ZGuiItem &buttonCancel = ZStandardGuiItem::cancel(),
                                                               const QString &dontAskAgainName = QString(),
                                                               Options options = Notify);

BRIX5WIDGETSADDONS_EXPORT ButtonCode warningContinueCancelDetailed(QWidget *parent,
                                                                   const QString &text,
                                                                   const QString &title = QString(),
                                                                   const ZGuiItem &buttonContinue = ZStandardGuiItem::cont(),
                                                                   const ZGuiItem &buttonCancel = ZStandardGuiItem::cancel(),
                                                                   const QString &dontAskAgainName = QString(),
                                                                   Options options = Notify,
                                                                   const QString &details = QString());

BRIX5WIDGETSADDONS_EXPORT void information(QWidget *parent,
                                           const QString &text,
                                           const QString &title = QString(),
                                           const QString &dontShowAgainName = QString(),
                                           Options options = Notify);

BRIX5WIDGETSADDONS_EXPORT void error(QWidget *parent, const QString &text, const QString &title = QString(), Options options = Notify);

/**
 * Where remembered answers live from now on; null goes back to the
 * application's own configuration. The caller keeps ownership and resets
 * it before the configuration goes.
 */
BRIX5WIDGETSADDONS_EXPORT void setDontShowAgainConfig(ZConfig *config);

/** False, with the remembered answer in @p result, when a two-action box of @p name would not show. */
BRIX5WIDGETSADDONS_EXPORT bool shouldBeShownTwoActions(const QString &dontShowAgainName, ButtonCode &result);
/** False when a continue or information box of @p name would not show. */
BRIX5WIDGETSADDONS_EXPORT bool shouldBeShownContinue(const QString &dontShowAgainName);
/** Remembers PrimaryAction as "yes" and SecondaryAction as "no"; other codes store nothing. */
BRIX5WIDGETSADDONS_EXPORT void saveDontShowAgainTwoActions(const QString &dontShowAgainName, ButtonCode result);
BRIX5WIDGETSADDONS_EXPORT void saveDontShowAgainContinue(const QString &dontShowAgainName);
/** Forgets the answer remembered under @p name, so that its box shows again. */
BRIX5WIDGETSADDONS_EXPORT void enableMessage(const QString &dontShowAgainName);
}

Q_DECLARE_OPERATORS_FOR_FLAGS(ZMessageBox::Options)

#endif
