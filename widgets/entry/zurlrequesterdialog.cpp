/*
 * Puts a label, a location field and OK and Cancel buttons into a dialog, and offers getUrl() as a
 * one-call blocking form of it. Both constructors lead to the private init(), which builds the
 * widgets and ties the OK button to the typed text. The location is read back through
 * selectedUrl(), which looks at the dialog's result first.
 */
#include "zurlrequesterdialog.h"
#include "zurlrequester.h"

#include <zrecentdocument.h>

#include <zlineedit.h>
#include <zlocalizedstring.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

class ZUrlRequesterDialogPrivate
{
public:
    void init(ZUrlRequesterDialog *dialog, const QUrl &url, const QString &text);
    void textChanged(const QString &text)
    {
        // Text of blanks alone counts as nothing typed.
        buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
    }

    ZUrlRequesterDialog *q = nullptr;
    ZUrlRequester *urlRequester = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};

void ZUrlRequesterDialogPrivate::init(ZUrlRequesterDialog *dialog, const QUrl &url, const QString &text)
{
    q = dialog;
    auto *layout = new QVBoxLayout(q);
    auto *label = new QLabel(text, q);
    label->setWordWrap(true);
    layout->addWidget(label);

    urlRequester = new ZUrlRequester(url, q);
    urlRequester->setMinimumWidth(urlRequester->sizeHint().width() * 3);
    layout->addWidget(urlRequester);
    urlRequester->setFocus(Qt::OtherFocusReason);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, q);
    layout->addWidget(buttonBox);

    // lineEdit() is null for a requester around a combo box.
    if (ZLineEdit *edit = urlRequester->lineEdit()) {
        QObject::connect(edit, &QLineEdit::textChanged, q, [this](const QString &typed) {
            textChanged(typed);
        });
    }
    // The field got its URL before the connection above was made, so the button is set once by
    // hand; an empty URL leaves OK disabled.
    textChanged(url.toString());
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, q, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, q, &QDialog::reject);
}

ZUrlRequesterDialog::ZUrlRequesterDialog(const QUrl &url, QWidget *parent)
    : ZUrlRequesterDialog(url, i18n("Location:"), parent)
{
}

ZUrlRequesterDialog::ZUrlRequesterDialog(const QUrl &url, const QString &text, QWidget *parent)
    : QDialog(parent)
    , d(new ZUrlRequesterDialogPrivate)
{
    d->init(this, url, text);
}

ZUrlRequesterDialog::~ZUrlRequesterDialog() = default;

QUrl ZUrlRequesterDialog::selectedUrl() const
{
    // The result stays Rejected until accept() runs, so a cancelled dialog gives an empty URL
    // whatever was typed.
    return result() == QDialog::Accepted ? d->urlRequester->url() : QUrl();
}

QUrl ZUrlRequesterDialog::getUrl(const QUrl &dir, QWidget *parent, const QString &title)
{
    // The parent may go while the dialog runs its own event loop.
    QPointer<ZUrlRequesterDialog> dialog = new ZUrlRequesterDialog(dir, parent);
    dialog->setWindowTitle(title.isEmpty() ? i18nc("@title:window", "Open") : title);
    dialog->exec();
    // Null here means the parent took the dialog with it, and the typed text is gone too.
    if (!dialog) {
        return QUrl();
    }
    const QUrl url = dialog->selectedUrl();
    delete dialog.data();
    if (url.isValid()) {
        ZRecentDocument::add(url);
    }
    return url;
}

QFileDialog *ZUrlRequesterDialog::fileDialog()
{
    return d->urlRequester->fileDialog();
}

ZUrlRequester *ZUrlRequesterDialog::urlRequester()
{
    return d->urlRequester;
}
