/*
 * Shows an error text above a row of buttons picked from the option flags, and reports the user's
 * choice as the dialog's result code. The constructor builds the whole dialog; after that, a click
 * leads to done() with an answer code, either through one of the small slots or through a lambda.
 */
#include "skipdialog.h"

#include "zlocalizedstring.h"
#include "zstandardguiitem.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Vesk;

SkipDialog::SkipDialog(QWidget *parent, Vesk::SkipDialog_Options options, const QString &errorText)
    : QDialog(parent)
    , d(nullptr)
{
    setWindowTitle(i18n("Information"));

    auto *layout = new QVBoxLayout(this);
    // Error texts carry file names, which must never render as markup.
    auto *label = new QLabel(errorText, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("errorText"));
    layout->addWidget(label);

    auto *buttonBox = new QDialogButtonBox(this);
    layout->addWidget(buttonBox);

    const bool multiple = options & SkipDialog_MultipleItems;
    // Buttons with ActionRole trigger neither accepted nor rejected on the box, so each needs its
    // own clicked connection.
    auto addButton = [this, buttonBox](const QString &text, void (SkipDialog::*slot)()) {
        QPushButton *button = buttonBox->addButton(text, QDialogButtonBox::ActionRole);
        connect(button, &QPushButton::clicked, this, slot);
    };
    // The code is captured by value because the click comes long after this constructor has
    // returned.
    auto addReplaceButton = [this, buttonBox](const QString &text, int code) {
        QPushButton *button = buttonBox->addButton(text, QDialogButtonBox::ActionRole);
        connect(button, &QPushButton::clicked, this, [this, code] {
            done(code);
        });
    };

    // Replace takes the place of Retry, even when SkipDialog_HideRetry is not set. Together with
    // SkipDialog_MultipleItems this gives Replace, Replace All, Skip, Skip All and Cancel.
    if (options & SkipDialog_ReplaceInvalidChars) {
        addReplaceButton(i18n("Replace"), AnswerReplace);
        if (multiple) {
            addReplaceButton(i18n("Replace All"), AnswerReplaceAll);
        }
    } else if (!(options & SkipDialog_HideRetry)) {
        addButton(i18n("Retry"), &SkipDialog::retryPressed);
    }
    if (multiple) {
        addButton(i18n("Skip"), &SkipDialog::skipPressed);
        addButton(i18n("Skip All"), &SkipDialog::autoSkipPressed);
    }

    QPushButton *cancel = buttonBox->addButton(QDialogButtonBox::Cancel);
    if ((options & SkipDialog_HideRetry) && !multiple && !(options & SkipDialog_ReplaceInvalidChars)) {
        // The only button left: it acknowledges the error, and still cancels.
        ZGuiItem::assign(cancel, ZStandardGuiItem::ok());
    }
    // The standard Cancel button has the reject role, which a new label does not change, so it
    // ends in AnswerCancel even when shown as OK.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &SkipDialog::cancelPressed);

    resize(sizeHint());
}

SkipDialog::~SkipDialog() = default;

void SkipDialog::cancelPressed()
{
    done(AnswerCancel);
}

void SkipDialog::skipPressed()
{
    done(AnswerSkip);
}

void SkipDialog::autoSkipPressed()
{
    done(AnswerAutoSkip);
}

void SkipDialog::retryPressed()
{
    done(AnswerRetry);
}
