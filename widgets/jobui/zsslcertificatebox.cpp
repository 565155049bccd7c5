/*
 * Lays out six tag and value pairs in a form and fills the values from one side of a certificate.
 * The constructor builds the rows from a table indexed by the Row enumeration and keeps the value
 * labels in an array under the same index. setCertificate() and clear() then write to those labels
 * without touching the layout.
 */
#include "zsslcertificatebox.h"

#include "zlocalizedstring.h"

#include <QFormLayout>
#include <QLabel>
#include <QSslCertificate>

class ZSslCertificateBoxPrivate
{
public:
    // Row is both the display order and the index into values. RowCount sizes the arrays and
    // bounds the loop, so it has to stay last.
    enum Row {
        CommonName,
        Organization,
        OrganizationalUnit,
        Country,
        State,
        City,
        RowCount,
    };
    QLabel *values[RowCount] = {};
};

ZSslCertificateBox::ZSslCertificateBox(QWidget *parent)
    : QWidget(parent)
    , d(new ZSslCertificateBoxPrivate)
{
    auto *layout = new QFormLayout(this);
    layout->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(0);

    // The texts stand in the order of Row; swapping two here would put a tag beside another
    // field's value.
    const QString tags[ZSslCertificateBoxPrivate::RowCount] = {
        i18n("Common name:"),
        i18n("Organization:"),
        i18n("Organizational unit:"),
        i18n("Country:"),
        i18n("State:"),
        i18n("City:"),
    };
    for (int row = 0; row < ZSslCertificateBoxPrivate::RowCount; ++row) {
        auto *tag = new QLabel(tags[row], this);
        tag->setTextFormat(Qt::PlainText);
        tag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Certificates are outside input: their names never render as markup.
        auto *value = new QLabel(QStringLiteral("-"), this);
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Qt's parent ownership deletes the labels; the array merely refers to them.
        d->values[row] = value;
        layout->addRow(tag, value);
    }
    resize(390, 214);
}

ZSslCertificateBox::~ZSslCertificateBox() = default;

void ZSslCertificateBox::setCertificate(const QSslCertificate &certificate, CertificateParty party)
{
    using Info = QSslCertificate::SubjectInfo;
    auto info = [&](Info field) {
        return (party == Subject ? certificate.subjectInfo(field) : certificate.issuerInfo(field)).join(QStringLiteral(", "));
    };
    // The lambda treats whatever is not Subject as the issuer, so other values have to be turned
    // away before the first setText().
    if (party != Subject && party != Issuer) {
        return;
    }
    d->values[ZSslCertificateBoxPrivate::CommonName]->setText(info(QSslCertificate::CommonName));
    d->values[ZSslCertificateBoxPrivate::Organization]->setText(info(QSslCertificate::Organization));
    d->values[ZSslCertificateBoxPrivate::OrganizationalUnit]->setText(info(QSslCertificate::OrganizationalUnitName));
    d->values[ZSslCertificateBoxPrivate::Country]->setText(info(QSslCertificate::CountryName));
    d->values[ZSslCertificateBoxPrivate::State]->setText(info(QSslCertificate::StateOrProvinceName));
    d->values[ZSslCertificateBoxPrivate::City]->setText(info(QSslCertificate::LocalityName));
}

void ZSslCertificateBox::clear()
{
    for (QLabel *value : d->values) {
        // The labels become blank here, whereas a newly built box shows "-" in them.
        value->clear();
    }
}
