/*
 * Builds a small question dialog whose buttons end it through done() with a ChoiceCode, so the
 * caller gets the answer from the dialog's result. The mode decides which buttons appear and which
 * code the Execute button reports; Cancel and closing give QDialog::Rejected.
 */
#include "executablefileopendialog_p.h"

#include "zlocalizedstring.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ExecutableFileOpenDialog::ExecutableFileOpenDialog(Mode mode, QWidget *parent)
    : QDialog(parent)
{
    auto *label = new QLabel(i18n("What do you wish to do with this file?"), this);
    dontAskAgain = new QCheckBox(this);
    dontAskAgain->setText(i18n("Do not ask again"));

    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(dontAskAgain);
    layout->addWidget(buttonBox);

    auto *executeButton = new QPushButton(QIcon::fromTheme(QStringLiteral("system-run")), i18n("&Execute"), this);
    switch (mode) {
    // The button reads Execute but reports OpenChosen, since the caller then opens the file with
    // its type's application.
    case ExecuteAsOpen:
        connect(executeButton, &QPushButton::clicked, this, [this] {
            done(OpenChosen);
        });
        break;
    case ExecuteOnly:
        connect(executeButton, &QPushButton::clicked, this, [this] {
            done(ExecuteChosen);
        });
        break;
    case OpenAndExecute:
    // A mode outside the enum gets both buttons.
    default: {
        connect(executeButton, &QPushButton::clicked, this, [this] {
            done(ExecuteChosen);
        });
        auto *openButton = new QPushButton(QIcon::fromTheme(QStringLiteral("document-preview")), i18n("&Open"), this);
        connect(openButton, &QPushButton::clicked, this, [this] {
            done(OpenChosen);
        });
        // AcceptRole only places the button; the box's accepted() signal is not connected.
        buttonBox->addButton(openButton, QDialogButtonBox::AcceptRole);
        break;
    }
    }
    buttonBox->addButton(executeButton, QDialogButtonBox::AcceptRole);

    // With the focus on Cancel, Enter or Space pressed straight away does not run the file.
    buttonBox->button(QDialogButtonBox::Cancel)->setFocus();
}

ExecutableFileOpenDialog::ExecutableFileOpenDialog(QWidget *parent)
    : ExecutableFileOpenDialog(OpenAndExecute, parent)
{
}

bool ExecutableFileOpenDialog::isDontAskAgainChecked() const
{
    return dontAskAgain->isChecked();
}
