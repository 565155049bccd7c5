/*
 * Builds a dialog of labels for a TLS connection and fills it in two separate ways. The two
 * encryption setters store a flag and refresh the icon and its sentence. setSslInfo() stores the
 * chain with its errors, refills the selector and writes the connection's values, then leaves the
 * certificate's values to displayFromChain(), which also runs when the user picks another entry.
 * The selector index, the chain index and the error list index are one and the same number, and
 * the code depends on that.
 */
#include "zsslinfodialog.h"

#include "zlocalizedstring.h"
#include "zsqueezedtextlabel.h"
#include "zsslcertificatebox.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QSslCertificate>
#include <QTabWidget>
#include <QVBoxLayout>

// Holds the dialog's data and pointers to its widgets. The widgets belong to their Qt parents, and
// the constructor sets the pointers before any other method can use them.
class ZSslInfoDialogPrivate
{
public:
    // Indexed by selector position. After setSslInfo() it has at least one entry, since an empty
    // chain is replaced by a single null certificate.
    QList<QSslCertificate> certificateChain;
    // Entry i belongs to certificate i of the chain. This list may be shorter than the chain, so
    // check its size before reading from it.
    QList<QList<QSslError::SslError>> certificateErrors;
    // Both flags start true, so the dialog shows the wording for a fully encrypted document until
    // a setter says otherwise.
    bool mainPartEncrypted = true;
    bool auxiliaryPartsEncrypted = true;

    QLabel *encryptionIndicator = nullptr;
    QLabel *explanation = nullptr;
    ZSqueezedTextLabel *address = nullptr;
    QLabel *ip = nullptr;
    QLabel *encryption = nullptr;
    QLabel *details = nullptr;
    QLabel *sslVersion = nullptr;
    QComboBox *certSelector = nullptr;
    QLabel *trusted = nullptr;
    QLabel *validityPeriod = nullptr;
    QLabel *serial = nullptr;
    QLabel *digest = nullptr;
    QLabel *sha1Digest = nullptr;
    ZSslCertificateBox *subjectBox = nullptr;
    ZSslCertificateBox *issuerBox = nullptr;
};

namespace
{
QLabel *tagLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// What the peer sent (host, cipher, names) is outside input: plain text only.
QLabel *valueLabel(const QString &placeholder, QWidget *parent)
{
    auto *label = new QLabel(placeholder, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// Picks the selector text for a certificate: the first non-empty field among common name,
// organization and organizational unit. A certificate with no common name but the organization
// "Example Org" is listed as "Example Org". If all three are empty the result is empty, and the
// caller still adds the entry to keep the indexes aligned.
QString chainEntryName(const QSslCertificate &certificate)
{
    const QSslCertificate::SubjectInfo fields[] = {
        QSslCertificate::CommonName,
        QSslCertificate::Organization,
        QSslCertificate::OrganizationalUnitName,
    };
    for (QSslCertificate::SubjectInfo field : fields) {
        const QString name = certificate.subjectInfo(field).join(QStringLiteral(", "));
        if (!name.isEmpty()) {
            return name;
        }
    }
    return QString();
}
}

ZSslInfoDialog::ZSslInfoDialog(QWidget *parent)
    : QDialog(parent)
    , d(new ZSslInfoDialogPrivate)
{
    setWindowTitle(i18n("Oprel SSL Information"));
    // Closing deletes the object, so it must be created with new, and a caller must not use its
    // pointer after the close. An instance on the stack would be deleted wrongly.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QWidget(this);
    // The object names let findChild() reach widgets whose pointers are hidden in d. Renaming one
    // breaks any lookup or style sheet that uses the name.
    form->setObjectName(QStringLiteral("form"));
    auto *grid = new QGridLayout(form);
    layout->addWidget(form);

    // The text is a placeholder: the call at the end of the constructor replaces it with a pixmap.
    d->encryptionIndicator = new QLabel(QStringLiteral("[padlock]"), form);
    d->encryptionIndicator->setObjectName(QStringLiteral("encryptionIndicator"));
    grid->addWidget(d->encryptionIndicator, 0, 0);
    d->explanation = valueLabel(QString(), form);
    d->explanation->setObjectName(QStringLiteral("explanation"));
    // The grid has three columns: tags in 0, values in 1, and 2 for spare width. Long values such
    // as this one span columns 1 and 2.
    grid->addWidget(d->explanation, 0, 1, 1, 2);

    grid->addWidget(tagLabel(i18nc("Web page address", "Address:"), form), 1, 0);
    d->address = new ZSqueezedTextLabel(QStringLiteral("-"), form);
    d->address->setObjectName(QStringLiteral("address"));
    d->address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(d->address, 1, 1);

    grid->addWidget(tagLabel(i18n("IP address:"), form), 2, 0);
    d->ip = valueLabel(QStringLiteral("-"), form);
    d->ip->setObjectName(QStringLiteral("ip"));
    grid->addWidget(d->ip, 2, 1);

    grid->addWidget(tagLabel(i18n("Encryption:"), form), 3, 0);
    d->encryption = valueLabel(QStringLiteral("-"), form);
    d->encryption->setObjectName(QStringLiteral("encryption"));
    grid->addWidget(d->encryption, 3, 1, 1, 2);

    grid->addWidget(tagLabel(i18n("Details:"), form), 4, 0);
    d->details = valueLabel(QStringLiteral("-"), form);
    d->details->setObjectName(QStringLiteral("details"));
    grid->addWidget(d->details, 4, 1, 1, 2);

    grid->addWidget(tagLabel(i18n("SSL version:"), form), 5, 0);
    d->sslVersion = valueLabel(QStringLiteral("-"), form);
    d->sslVersion->setObjectName(QStringLiteral("sslVersion"));
    grid->addWidget(d->sslVersion, 5, 1);

    grid->addWidget(tagLabel(i18n("Certificate chain:"), form), 6, 0);
    d->certSelector = new QComboBox(form);
    d->certSelector->setObjectName(QStringLiteral("certSelector"));
    grid->addWidget(d->certSelector, 6, 1);
    // The expanding spacer takes the spare width in column 2, so the selector need not stretch
    // across the dialog.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 6, 2);

    auto *parties = new QTabWidget(form);
    parties->setObjectName(QStringLiteral("parties"));
    grid->addWidget(parties, 7, 0, 1, 3);

    grid->addWidget(tagLabel(i18n("Trusted:"), form), 8, 0);
    d->trusted = valueLabel(QStringLiteral("-"), form);
    d->trusted->setObjectName(QStringLiteral("trusted"));
    grid->addWidget(d->trusted, 8, 1);

    grid->addWidget(tagLabel(i18n("Validity period:"), form), 9, 0);
    d->validityPeriod = valueLabel(QStringLiteral("-"), form);
    d->validityPeriod->setObjectName(QStringLiteral("validityPeriod"));
    grid->addWidget(d->validityPeriod, 9, 1, 1, 2);

    grid->addWidget(tagLabel(i18n("Serial number:"), form), 10, 0);
    d->serial = valueLabel(QStringLiteral("-"), form);
    d->serial->setObjectName(QStringLiteral("serial"));
    grid->addWidget(d->serial, 10, 1);

    grid->addWidget(tagLabel(i18n("MD5 digest:"), form), 11, 0);
    d->digest = valueLabel(QStringLiteral("-"), form);
    d->digest->setObjectName(QStringLiteral("digest"));
    grid->addWidget(d->digest, 11, 1);

    grid->addWidget(tagLabel(i18n("SHA1 digest:"), form), 12, 0);
    d->sha1Digest = valueLabel(QStringLiteral("-"), form);
    d->sha1Digest->setObjectName(QStringLiteral("sha1Digest"));
    grid->addWidget(d->sha1Digest, 12, 1);

    form->resize(474, 510);

    d->subjectBox = new ZSslCertificateBox(parties);
    d->subjectBox->setObjectName(QStringLiteral("subjectBox"));
    d->issuerBox = new ZSslCertificateBox(parties);
    d->issuerBox->setObjectName(QStringLiteral("issuerBox"));
    // addTab() moves the boxes under the tab widget's own page stack, which changes their parent;
    // the pointers in d stay valid.
    parties->addTab(d->subjectBox, i18nc("The receiver of the SSL certificate", "Subject"));
    parties->addTab(d->issuerBox, i18nc("The authority that issued the SSL certificate", "Issuer"));

    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Close has the reject role in a QDialogButtonBox, so clicking it arrives here as rejected.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttonBox);

    // This covers a choice made by the user. setSslInfo() blocks the selector's signals while
    // filling it and calls the slot itself. The overload is named because Qt 5 also has a
    // currentIndexChanged that takes a string.
    connect(d->certSelector, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZSslInfoDialog::displayFromChain);

    // Has to follow the creation of encryptionIndicator and explanation, as it writes to both.
    updateWhichPartsEncrypted();
}

ZSslInfoDialog::~ZSslInfoDialog() = default;

void ZSslInfoDialog::setMainPartEncrypted(bool encrypted)
{
    d->mainPartEncrypted = encrypted;
    updateWhichPartsEncrypted();
}

void ZSslInfoDialog::setAuxiliaryPartsEncrypted(bool encrypted)
{
    d->auxiliaryPartsEncrypted = encrypted;
    updateWhichPartsEncrypted();
}

// Maps the two flags to an icon and a sentence. Both set gives "security-high" and neither gives
// "security-low". Exactly one gives "security-medium", with a text that tells which part is
// encrypted: main true and auxiliary false reads "The main part of this document is secured with
// SSL, but some parts are not."
void ZSslInfoDialog::updateWhichPartsEncrypted()
{
    QString iconName;
    QString explanation;
    if (d->mainPartEncrypted) {
        if (d->auxiliaryPartsEncrypted) {
            iconName = QStringLiteral("security-high");
            explanation = i18n("Current connection is secured with SSL.");
        } else {
            iconName = QStringLiteral("security-medium");
            explanation = i18n("The main part of this document is secured with SSL, but some parts are not.");
        }
    } else if (d->auxiliaryPartsEncrypted) {
        iconName = QStringLiteral("security-medium");
        explanation = i18n("Some of this document is secured with SSL, but the main part is not.");
    } else {
        iconName = QStringLiteral("security-low");
        explanation = i18n("Current connection is not secured with SSL.");
    }
    d->encryptionIndicator->setPixmap(QIcon::fromTheme(iconName).pixmap(22, 22));
    // The icon's name travels with it for themes without that icon, and for tests.
    d->encryptionIndicator->setProperty("iconName", iconName);
    d->explanation->setText(explanation);
}

void ZSslInfoDialog::setSslInfo(const QList<QSslCertificate> &certificateChain,
                                const QString &ip,
                                const QString &host,
                                const QString &sslProtocol,
                                const QString &cipher,
                                int usedBits,
                                int bits,
                                const QList<QList<QSslError::SslError>> &validationErrors)
{
    // Stored first, because displayFromChain() reads the chain and the errors from d and not from
    // arguments.
    d->certificateChain = certificateChain;
    d->certificateErrors = validationErrors;

    {
        // Filled quietly: each entry would otherwise show a half-set chain.
        const QSignalBlocker blocker(d->certSelector);
        // Unblocked, clear() would report index -1 and the first addItem() would report index 0,
        // before the remaining entries exist.
        d->certSelector->clear();
        for (const QSslCertificate &certificate : certificateChain) {
            d->certSelector->addItem(chainEntryName(certificate));
        }
        // With fewer than two certificates there is nothing to choose between.
        d->certSelector->setEnabled(certificateChain.size() >= 2);
    }

    if (d->certificateChain.isEmpty()) {
        // Gives displayFromChain(0) an entry to show; otherwise it would return early and leave
        // the values of an earlier chain on screen. The selector stays empty and disabled in this
        // case.
        d->certificateChain.append(QSslCertificate());
    }
    // Called by hand since the blocked selector announced nothing. Index 0 is also the entry the
    // combo box selects by itself when it is filled.
    displayFromChain(0);

    d->ip->setText(ip);
    d->address->setText(host);
    d->sslVersion->setText(sslProtocol);

    // Blank lines are skipped and do not hold a place: "A\n\nB\nC" yields three parts, not four,
    // and so ends in the branch that clears both labels.
    const QStringList cipherParts = cipher.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (cipherParts.size() < 4) {
        d->encryption->clear();
        d->details->clear();
    } else {
        // The two inner calls choose singular or plural by their own number, and the outer one
        // joins the pieces. With the name "AES256-SHA" and 256 for both counts the label reads
        // "AES256-SHA, using 256 bits of a 256 bit key".
        d->encryption->setText(i18nc("%1, using %2 bits of a %3 bit key",
                                     "%1, %2 %3",
                                     cipherParts.at(0),
                                     i18ncp("Part of: %1, using %2 bits of a %3 bit key", "using %1 bit", "using %1 bits", usedBits),
                                     i18ncp("Part of: %1, using %2 bits of a %3 bit key", "of a %1 bit key", "of a %1 bit key", bits)));
        // The three parts go into one arg() call, which substitutes them in a single pass. Chained
        // calls would also replace a "%2" that came in with the peer's text.
        d->details->setText(QStringLiteral("Auth = %1, Kx = %2, MAC = %3").arg(cipherParts.at(1), cipherParts.at(2), cipherParts.at(3)));
    }
}

void ZSslInfoDialog::displayFromChain(int index)
{
    // The selector reports -1 when it has no current entry, and at() must not be called with an
    // index outside the list.
    if (index < 0 || index >= d->certificateChain.size()) {
        return;
    }
    const QSslCertificate &certificate = d->certificateChain.at(index);
    // The size check permits fewer error lists than certificates, where at() would run past the
    // end.
    const QList<QSslError::SslError> errors = index < d->certificateErrors.size() ? d->certificateErrors.at(index) : QList<QSslError::SslError>();

    if (errors.isEmpty()) {
        d->trusted->setText(i18nc("The certificate is trusted", "Yes"));
    } else {
        QString trusted = i18nc("The certificate is not trusted", "NO, there were errors:");
        for (QSslError::SslError error : errors) {
            // A QSslError made from the bare code supplies Qt's readable text for it. Each error
            // goes on its own line, which a plain text label shows as a line break.
            trusted += QLatin1Char('\n') + QSslError(error).errorString();
        }
        d->trusted->setText(trusted);
    }

    d->validityPeriod->setText(i18nc("%1 is the effective date of the certificate, %2 is the expiry date",
                                     "%1 to %2",
                                     certificate.effectiveDate().toString(Qt::TextDate),
                                     certificate.expiryDate().toString(Qt::TextDate)));
    // serialNumber() already returns hexadecimal text, while digest() returns raw bytes and needs
    // toHex(). The MD5 digest has 16 bytes and shows as 32 digits, the SHA1 digest 20 bytes and 40
    // digits.
    d->serial->setText(QString::fromLatin1(certificate.serialNumber()));
    d->digest->setText(QString::fromLatin1(certificate.digest(QCryptographicHash::Md5).toHex()));
    d->sha1Digest->setText(QString::fromLatin1(certificate.digest(QCryptographicHash::Sha1).toHex()));

    // Both boxes receive the same certificate and differ in the side they read, so the tabs always
    // describe the entry chosen in the selector.
    d->subjectBox->setCertificate(certificate, ZSslCertificateBox::Subject);
    d->issuerBox->setCertificate(certificate, ZSslCertificateBox::Issuer);
}

// Splits the text into lines and each line into codes, giving a list that setSslInfo() accepts as
// validationErrors. For example "18\t10\n\n19" becomes three lists, with two errors, none and one.
QList<QList<QSslError::SslError>> ZSslInfoDialog::certificateErrorsFromString(const QString &errorsString)
{
    QList<QList<QSslError::SslError>> result;
    // Empty parts are kept because a line's number is its chain position. Dropping an empty line
    // would move the later errors onto the wrong certificates.
    const QStringList lines = errorsString.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    result.reserve(lines.size());
    for (const QString &line : lines) {
        QList<QSslError::SslError> errors;
        // Here empty parts carry no position, so doubled or trailing tabs are simply ignored.
        const QStringList parts = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            bool ok = false;
            const int code = part.toInt(&ok, 10);
            if (!ok) {
                continue;
            }
            // A code this build does not know still counts as an error: dropping
            // it would show the certificate as trusted. It cannot be kept as it
            // is either, since the enumeration holds only the known range.
            const bool known = code >= int(QSslError::UnspecifiedError) && code <= int(QSslError::OcspStatusUnknown);
            // A code of 999, for instance, lies above the range and is added as UnspecifiedError.
            errors.append(known ? QSslError::SslError(code) : QSslError::UnspecifiedError);
        }
        result.append(errors);
    }
    return result;
}
