#ifndef ZMESSAGEDIALOG_H
#define ZMESSAGEDIALOG_H

#include "brix5widgetsaddons_export.h"
#include "zguiitem.h"

#include <QDialog>
#include <QDialogButtonBox>

#include <memory>

class ZMessageDialogPrivate;

/**
 * A message window that does not block: build it, set its texts and
 * buttons, show() it and read the answer from finished(int), whose value
 * is the button box code of the button pressed: QDialogButtonBox::Ok
 * (1024), Yes (16384, the primary action), No (65536, the secondary
 * action) or Cancel (4194304).
 *
 * Escape and the window's close button end it with a listed answer too:
 * Cancel when it has one, else the secondary action, else OK. A window
 * dismissed that way reports its "do not ask again" box unchecked, since
 * the user made no choice worth remembering.
 *
 * Texts are plain unless they start with "<qt>" or "<html>", so that names
 * inside a message show exactly as they are.
 */
class BRIX5WIDGETSADDONS_EXPORT ZMessageDialog : public QDialog
{
    Q_OBJECT

public:
    enum Type {
        QuestionTwoActions = 1, ///< primary and secondary action
        QuestionTwoActionsCancel = 2, ///< primary, secondary and Cancel
        WarningTwoActions = 3,
        WarningTwoActionsCancel = 4,
        WarningContinueCancel = 5, ///< the primary button continues; Cancel
        Information = 6, ///< one OK button
        Sorry = 7,
        Error = 8,
    };
    Q_ENUM(Type)

    /** A @p type outside 1 to 8 is shown as Information. */
    ZMessageDialog(Type type, const QString &text, QWidget *parent = nullptr);
    ~ZMessageDialog() override;

    Type type() const;
    QString text() const;

    void setCaption(const QString &caption);
    /** The picture beside the text; a null icon restores the type's own. */
    void setIcon(const QIcon &icon);
    /**
     * The looks of the buttons the type has: @p primary (Yes, or OK for
     * the one-button types when it has a text), @p secondary (No) and
     * @p cancel. Items are taken as they are, even with empty texts.
     */
    void setButtons(const ZGuiItem &primary = ZGuiItem(), const ZGuiItem &secondary = ZGuiItem(), const ZGuiItem &cancel = ZGuiItem());
    /** Which button Return presses; by default the primary (or only) one. */
    void setDefaultButton(QDialogButtonBox::StandardButton button);
    /** A list below the text (the items a question is about); empty hides it. */
    void setListWidgetItems(const QStringList &items);
    /** Plain text behind a "Details" switch; empty hides it. */
    void setDetails(const QString &details);
    /** The "do not ask again" box's text; empty hides the box. */
    void setDontAskAgainText(const QString &text);
    void setDontAskAgainChecked(bool checked);
    bool isDontAskAgainChecked() const;
    /** Whether links in a rich text open in the browser (off by default). */
    void setOpenExternalLinks(bool open);

    /** The button of @p which, or null when the type has none. */
    QPushButton *button(QDialogButtonBox::StandardButton which) const;
    /** True when the window ended by Escape or its close button, not by a button. */
    bool wasDismissed() const;

public Q_SLOTS:
    void reject() override;

private:
    std::unique_ptr<ZMessageDialogPrivate> const d;
};

#endif
