#ifndef VESK_SKIPDIALOG_H
#define VESK_SKIPDIALOG_H

#include "jobuidelegateextension.h"
#include "veskwidgets_export.h"

#include <QDialog>

namespace Vesk
{
class SkipDialogPrivate;

/**
 * Asks what to do after an error on one item: retry, skip it, skip all
 * such items, replace the characters the destination cannot store, or
 * cancel. Ends with done() and a Vesk::RenameDialog_Result code; Escape
 * and closing the window answer AnswerCancel.
 */
class VESKWIDGETS_EXPORT SkipDialog : public QDialog
{
    Q_OBJECT

public:
    SkipDialog(QWidget *parent, Vesk::SkipDialog_Options options, const QString &errorText);
    ~SkipDialog() override;

Q_SIGNALS:
    /** Declared for callers that relay an answer; the dialog never emits it itself. */
    void result(Vesk::SkipDialog *dialog, int button);

private Q_SLOTS:
    void cancelPressed();
    void skipPressed();
    void autoSkipPressed();
    void retryPressed();

private:
    SkipDialogPrivate *const d;
};
}

#endif
