#ifndef EXECUTABLEFILEOPENDIALOG_P_H
#define EXECUTABLEFILEOPENDIALOG_P_H

#include "veskwidgets_export.h"

#include <QDialog>

class QCheckBox;

/**
 * Asks whether a file that could be run should be opened or executed.
 * Callers read the answer in their finished(int) handler: OpenChosen,
 * ExecuteChosen, or 0 for Cancel and closing, and store the "Do not ask
 * again" choice only for the first two.
 */
class VESKWIDGETS_TESTS_EXPORT ExecutableFileOpenDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode : int {
        OpenAndExecute = 0,
        ExecuteOnly = 1,
        /** The user confirms running the file, and the caller opens it with the application of its type. */
        ExecuteAsOpen = 2,
    };

    enum ChoiceCode {
        OpenChosen = 42,
        ExecuteChosen = 43,
    };

    explicit ExecutableFileOpenDialog(Mode mode, QWidget *parent = nullptr);
    explicit ExecutableFileOpenDialog(QWidget *parent = nullptr);

    bool isDontAskAgainChecked() const;

private:
    QCheckBox *dontAskAgain;
};

#endif
