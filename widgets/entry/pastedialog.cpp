/*
 * Builds a modal form and reads the user's answers straight from its widgets. Each widget is
 * created under the dialog or its inner frame, so Qt's parent ownership deletes them and the raw
 * member pointers last as long as the dialog. The buttons just end the dialog with a result code;
 * the text and the chosen format stay readable until it is destroyed.
 */
#include "pastedialog_p.h"

#include <zlocalizedstring.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Vesk;

PasteDialog::PasteDialog(const QString &title, const QString &label, const QString &value, const QStringList &items, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);

    auto *topLayout = new QVBoxLayout(this);

    auto *frame = new QFrame(this);
    topLayout->addWidget(frame);

    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);

    m_label = new QLabel(label, frame);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);

    m_lineEdit = new QLineEdit(value, frame);
    layout->addWidget(m_lineEdit);
    // A mnemonic in the label text, such as "&Name", moves the focus to the line edit.
    m_label->setBuddy(m_lineEdit);

    layout->addWidget(new QLabel(i18n("Data format:"), frame));
    m_comboBox = new QComboBox(frame);
    m_comboBox->addItems(items);
    layout->addWidget(m_comboBox);

    layout->addStretch();

    auto *buttonBox = new QDialogButtonBox(this);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    topLayout->addWidget(buttonBox);

    m_lineEdit->setFocus();
    setMinimumWidth(350);
}

QString PasteDialog::lineEditText() const
{
    return m_lineEdit->text();
}

int PasteDialog::comboItem() const
{
    // This is -1 when the dialog was given no items.
    return m_comboBox->currentIndex();
}
