/*
 * Builds a message window whose icon, title and button set follow from one stored type. The
 * constructor creates the widgets together and hides the optional ones (list, details and check
 * box) until a setter gives them content. A click and a dismissal both end in done(): the click
 * passes the code of its own button, while reject() passes the code picked by escapeButton() and
 * marks the window as dismissed. The private class decides which buttons a type has, so the
 * constructor, setButtons() and reject() agree on it.
 */
#include "zmessagedialog.h"

#include "zlocalizedstring.h"
#include "zmessagetext_p.h"
#include "zstandardguiitem.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// The widget pointers do not own anything: each widget is a child of the dialog, which deletes it.
class ZMessageDialogPrivate
{
public:
    ZMessageDialog::Type type = ZMessageDialog::Information;
    QString text;
    QLabel *iconLabel = nullptr;
    QLabel *textLabel = nullptr;
    QListWidget *list = nullptr;
    QPushButton *detailsToggle = nullptr;
    QPlainTextEdit *details = nullptr;
    QCheckBox *dontAskAgain = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    // Set by reject() and cleared by a button click, so a window that is shown again after Escape
    // forgets the dismissal once a button is pressed.
    bool dismissed = false;

    // This check and the next compare ranges, so they depend on the order of the Type values: 1 to
    // 5 have a Yes button, 6 to 8 have only OK.
    bool hasPrimarySecondary() const
    {
        return type >= ZMessageDialog::QuestionTwoActions && type <= ZMessageDialog::WarningContinueCancel;
    }
    bool hasSecondary() const
    {
        // Stops one value earlier than hasPrimarySecondary(), because WarningContinueCancel (5)
        // has Yes and Cancel but no No button.
        return type >= ZMessageDialog::QuestionTwoActions && type <= ZMessageDialog::WarningTwoActionsCancel;
    }
    bool hasCancel() const
    {
        return type == ZMessageDialog::QuestionTwoActionsCancel || type == ZMessageDialog::WarningTwoActionsCancel
            || type == ZMessageDialog::WarningContinueCancel;
    }
    // Picks an answer the window really offers, trying Cancel before No. QuestionTwoActionsCancel
    // gives Cancel, WarningTwoActions gives No, and Error gives OK, its only button.
    QDialogButtonBox::StandardButton escapeButton() const
    {
        if (hasCancel()) {
            return QDialogButtonBox::Cancel;
        }
        if (hasSecondary()) {
            return QDialogButtonBox::No;
        }
        return QDialogButtonBox::Ok;
    }
    QIcon typeIcon() const
    {
        switch (type) {
        case ZMessageDialog::QuestionTwoActions:
        case ZMessageDialog::QuestionTwoActionsCancel:
            return QIcon::fromTheme(QStringLiteral("dialog-question"));
        case ZMessageDialog::WarningTwoActions:
        case ZMessageDialog::WarningTwoActionsCancel:
        case ZMessageDialog::WarningContinueCancel:
        // Sorry shares the warning icon, though typeCaption() gives it a title of its own.
        case ZMessageDialog::Sorry:
            return QIcon::fromTheme(QStringLiteral("dialog-warning"));
        case ZMessageDialog::Error:
            return QIcon::fromTheme(QStringLiteral("dialog-error"));
        case ZMessageDialog::Information:
            break;
        }
        return QIcon::fromTheme(QStringLiteral("dialog-information"));
    }
    QString typeCaption() const
    {
        switch (type) {
        case ZMessageDialog::QuestionTwoActions:
        case ZMessageDialog::QuestionTwoActionsCancel:
            return i18nc("@title:window", "Question");
        case ZMessageDialog::WarningTwoActions:
        case ZMessageDialog::WarningTwoActionsCancel:
        case ZMessageDialog::WarningContinueCancel:
            return i18nc("@title:window", "Warning");
        case ZMessageDialog::Sorry:
            return i18nc("@title:window", "Sorry");
        case ZMessageDialog::Error:
            return i18nc("@title:window", "Error");
        case ZMessageDialog::Information:
            break;
        }
        return i18nc("@title:window", "Information");
    }
    // The size comes from the widget's style, so the picture is as large as in the style's other
    // message boxes. iconLabel must exist before the first call.
    void setIconPixmap(const QIcon &icon, QWidget *widget)
    {
        const int size = widget->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, widget);
        iconLabel->setPixmap(icon.pixmap(size, size));
    }
};

ZMessageDialog::ZMessageDialog(Type type, const QString &text, QWidget *parent)
    : QDialog(parent)
    , d(new ZMessageDialogPrivate)
{
    // Settled before the widgets are made, because the icon, the buttons and the title are all
    // derived from d->type. A type of 0 or 9 becomes Information (6).
    d->type = (type >= QuestionTwoActions && type <= Error) ? type : Information;
    d->text = text;

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    layout->addLayout(top);

    d->iconLabel = new QLabel(this);
    d->iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    top->addWidget(d->iconLabel, 0, Qt::AlignTop);
    d->setIconPixmap(d->typeIcon(), this);

    d->textLabel = new QLabel(text, this);
    d->textLabel->setTextFormat(ZMessageText::formatOf(text));
    d->textLabel->setWordWrap(true);
    d->textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // While this is off, a clicked link only makes the label emit linkActivated().
    d->textLabel->setOpenExternalLinks(false);
    d->textLabel->setObjectName(QStringLiteral("messageText"));
    top->addWidget(d->textLabel, 1);

    d->list = new QListWidget(this);
    d->list->setSelectionMode(QAbstractItemView::NoSelection);
    // An explicit hide() keeps a child hidden when the dialog itself is shown. The same holds for
    // the other optional widgets below.
    d->list->hide();
    layout->addWidget(d->list);

    d->detailsToggle = new QPushButton(i18n("&Details"), this);
    d->detailsToggle->setCheckable(true);
    // Push buttons in a dialog are auto-default, so without this Return would press Details
    // whenever it had the focus.
    d->detailsToggle->setAutoDefault(false);
    d->detailsToggle->hide();
    d->details = new QPlainTextEdit(this);
    d->details->setReadOnly(true);
    d->details->hide();
    connect(d->detailsToggle, &QPushButton::toggled, d->details, &QWidget::setVisible);
    layout->addWidget(d->detailsToggle, 0, Qt::AlignLeft);
    layout->addWidget(d->details);

    d->dontAskAgain = new QCheckBox(this);
    d->dontAskAgain->hide();
    layout->addWidget(d->dontAskAgain);

    d->buttonBox = new QDialogButtonBox(this);
    // The button set is fixed here, and setButtons() later changes only the looks. Types 1 and 3
    // get Yes and No, 2 and 4 get Cancel as well, and 5 gets Yes and Cancel.
    if (d->hasPrimarySecondary()) {
        d->buttonBox->addButton(QDialogButtonBox::Yes);
        if (d->hasSecondary()) {
            d->buttonBox->addButton(QDialogButtonBox::No);
        }
        if (d->hasCancel()) {
            d->buttonBox->addButton(QDialogButtonBox::Cancel);
        }
    } else {
        d->buttonBox->addButton(QDialogButtonBox::Ok);
    }
    layout->addWidget(d->buttonBox);
    // One connection serves all the buttons, since the clicked one is turned back into its code.
    // The flag is cleared before done(), which emits finished(), so that a handler already reads
    // the right state.
    connect(d->buttonBox, &QDialogButtonBox::clicked, this, [this](QAbstractButton *button) {
        d->dismissed = false;
        // Codes such as 16384 for Yes are neither QDialog::Accepted (1) nor Rejected (0), so
        // done() emits finished() without accepted() or rejected().
        done(d->buttonBox->standardButton(button));
    });

    setButtons(ZStandardGuiItem::yes(), ZStandardGuiItem::no(), ZStandardGuiItem::cancel());
    // Needs the buttons added above, because it looks them up in the box.
    setDefaultButton(d->hasPrimarySecondary() ? QDialogButtonBox::Yes : QDialogButtonBox::Ok);
    setWindowTitle(d->typeCaption());
}

// Defined here because the unique_ptr can delete ZMessageDialogPrivate only where that class is
// complete.
ZMessageDialog::~ZMessageDialog() = default;

ZMessageDialog::Type ZMessageDialog::type() const
{
    return d->type;
}

QString ZMessageDialog::text() const
{
    return d->text;
}

void ZMessageDialog::setCaption(const QString &caption)
{
    setWindowTitle(caption.isEmpty() ? d->typeCaption() : caption);
}

void ZMessageDialog::setIcon(const QIcon &icon)
{
    d->setIconPixmap(icon.isNull() ? d->typeIcon() : icon, this);
}

void ZMessageDialog::setButtons(const ZGuiItem &primary, const ZGuiItem &secondary, const ZGuiItem &cancel)
{
    if (d->hasPrimarySecondary()) {
        ZGuiItem::assign(button(QDialogButtonBox::Yes), primary);
        // button() gives null for a button the type lacks, such as No for WarningContinueCancel,
        // so assign() has to accept a null button here and on the next line.
        ZGuiItem::assign(button(QDialogButtonBox::No), secondary);
        ZGuiItem::assign(button(QDialogButtonBox::Cancel), cancel);
    } else {
        // The other two items are ignored for one-button types. A primary item without text is
        // replaced as a whole, so an icon it carries is dropped too.
        ZGuiItem::assign(button(QDialogButtonBox::Ok), primary.text().isEmpty() ? ZStandardGuiItem::ok() : primary);
    }
}

void ZMessageDialog::setDefaultButton(QDialogButtonBox::StandardButton which)
{
    // Visits the whole box so that the former default is cleared while the new one is set. If the
    // type has no such button, none of them stays default and the focus does not move.
    const auto buttons = d->buttonBox->buttons();
    for (QAbstractButton *b : buttons) {
        if (auto *push = qobject_cast<QPushButton *>(b)) {
            push->setDefault(d->buttonBox->standardButton(push) == which);
        }
    }
    // The focus has to go along, since a focused auto-default button takes Return for itself.
    if (QPushButton *chosen = button(which)) {
        chosen->setFocus();
    }
}

void ZMessageDialog::setListWidgetItems(const QStringList &items)
{
    // Cleared first, so a second call replaces the items instead of adding to them.
    d->list->clear();
    d->list->addItems(items);
    d->list->setVisible(!items.isEmpty());
}

void ZMessageDialog::setDetails(const QString &details)
{
    d->details->setPlainText(details);
    d->detailsToggle->setVisible(!details.isEmpty());
    // The switch keeps its state when the text changes, and no toggled() signal comes to update
    // the pane. If it is checked, setting an empty text hides both, and a later text shows both
    // again.
    d->details->setVisible(!details.isEmpty() && d->detailsToggle->isChecked());
}

void ZMessageDialog::setDontAskAgainText(const QString &text)
{
    d->dontAskAgain->setText(text);
    d->dontAskAgain->setVisible(!text.isEmpty());
}

void ZMessageDialog::setDontAskAgainChecked(bool checked)
{
    d->dontAskAgain->setChecked(checked);
}

bool ZMessageDialog::isDontAskAgainChecked() const
{
    // Tests isHidden() and not isVisible(), because the answer is usually read after the dialog
    // has closed: by then no child is visible, but isHidden() still tells only whether the box
    // itself was hidden.
    return !d->dismissed && !d->dontAskAgain->isHidden() && d->dontAskAgain->isChecked();
}

void ZMessageDialog::setOpenExternalLinks(bool open)
{
    d->textLabel->setOpenExternalLinks(open);
}

QPushButton *ZMessageDialog::button(QDialogButtonBox::StandardButton which) const
{
    return d->buttonBox->button(which);
}

bool ZMessageDialog::wasDismissed() const
{
    return d->dismissed;
}

// QDialog calls this for Escape and for the window's close button.
void ZMessageDialog::reject()
{
    // Must come before done(), whose finished() signal may lead a handler to ask wasDismissed() or
    // isDontAskAgainChecked().
    d->dismissed = true;
    done(d->escapeButton());
}
