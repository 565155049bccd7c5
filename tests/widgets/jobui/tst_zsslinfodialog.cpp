// The SSL information dialog on a committed two-certificate chain (a leaf
// without common name, issued by a test authority).

#include "dialogdriver.h"
#include "vesktest.h"
#include "zsslcertificatebox.h"
#include "zsqueezedtextlabel.h"
#include "zsslinfodialog.h"

#include <QComboBox>
#include <QLabel>
#include <QSslCertificate>
#include <QSslSocket>

using ErrorLists = QList<QList<QSslError::SslError>>;
// Lets the type travel in a QVariant, which the data columns and QFETCH of errorsFromString need.
Q_DECLARE_METATYPE(ErrorLists)

namespace
{
// A missing label gives a text such as "<no label digest>" instead of a null dereference, so the
// failed comparison names the label that was not found.
QString textOf(QWidget *parent, const char *name)
{
    auto *label = parent->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

// The six values of a certificate box, in their order.
QStringList boxValues(ZSslCertificateBox *box)
{
    // Relies on the box creating its labels as alternating caption and value. The loop takes the
    // odd positions, so twelve labels give the values at 1, 3, 5, 7, 9 and 11. An extra label in
    // the box would shift the result.
    QStringList values;
    const auto labels = box->findChildren<QLabel *>();
    for (int i = 1; i < labels.size(); i += 2) {
        values << labels.at(i)->text();
    }
    return values;
}
}

class tst_ZSslInfoDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void chainSelectorTrustAndDigests();
    void emptyChainShowsOneTrustedNullCertificate();
    void cipher_data();
    void cipher();
    void indicator_data();
    void indicator();
    void hostShowsAsPlainText();
    void errorsFromString_data();
    void errorsFromString();
    void closeButtonEndsTheDialog();

private:
    QList<QSslCertificate> m_chain;
};

void tst_ZSslInfoDialog::initTestCase()
{
    // Skipping in initTestCase skips every test of the class, as all of them depend on certificate
    // support.
    if (!QSslSocket::supportsSsl()) {
        QSKIP("This Qt build has no SSL support");
    }
    m_chain = QSslCertificate::fromPath(QStringLiteral(VESK_TEST_SOURCEDIR "/widgets/jobui/data/chain.pem"));
    // The tests below index the chain directly: 0 is the leaf, 1 is the authority.
    QCOMPARE(m_chain.size(), 2);
}

void tst_ZSslInfoDialog::chainSelectorTrustAndDigests()
{
    ZSslInfoDialog dialog;
    // One inner list with two errors, so both belong to the leaf. The outer list is matched to the
    // chain by position, and nothing is given for position 1.
    const ErrorLists errors{{QSslError::SelfSignedCertificateInChain, QSslError::CertificateExpired}};
    dialog.setSslInfo(m_chain, QStringLiteral("192.0.2.7"), QStringLiteral("www.example.org"), QStringLiteral("TLSv1.3"), QString(), 0, 0, errors);

    auto *selector = dialog.findChild<QComboBox *>(QStringLiteral("certSelector"));
    QVERIFY(selector->isEnabled());
    QCOMPARE(selector->count(), 2);
    // The leaf has no common name: it is listed under its organization.
    QCOMPARE(selector->itemText(0), QStringLiteral("Leaf Organisation"));
    QCOMPARE(selector->itemText(1), QStringLiteral("Vesk Test CA"));

    // The errors follow the headline one per line, in the order given and without a trailing
    // newline.
    QCOMPARE(textOf(&dialog, "trusted"),
             QStringLiteral("NO, there were errors:\n") + QSslError(QSslError::SelfSignedCertificateInChain).errorString() + QLatin1Char('\n')
                 + QSslError(QSslError::CertificateExpired).errorString());
    QCOMPARE(textOf(&dialog, "digest"), QString::fromLatin1(m_chain.at(0).digest(QCryptographicHash::Md5).toHex()));
    QCOMPARE(textOf(&dialog, "sha1Digest"), QString::fromLatin1(m_chain.at(0).digest(QCryptographicHash::Sha1).toHex()));
    QCOMPARE(textOf(&dialog, "serial"), QString::fromLatin1(m_chain.at(0).serialNumber()));
    QCOMPARE(textOf(&dialog, "validityPeriod"),
             m_chain.at(0).effectiveDate().toString(Qt::TextDate) + QStringLiteral(" to ") + m_chain.at(0).expiryDate().toString(Qt::TextDate));
    QCOMPARE(textOf(&dialog, "ip"), QStringLiteral("192.0.2.7"));
    QCOMPARE(textOf(&dialog, "sslVersion"), QStringLiteral("TLSv1.3"));

    auto *subject = dialog.findChild<ZSslCertificateBox *>(QStringLiteral("subjectBox"));
    auto *issuer = dialog.findChild<ZSslCertificateBox *>(QStringLiteral("issuerBox"));
    // The order is common name, organization, unit and country, then the two place values. The
    // first is empty because the leaf has no common name; the dialog substitutes the organization
    // only in the selector, not here.
    QCOMPARE(boxValues(subject),
             (QStringList{QString(), QStringLiteral("Leaf Organisation"), QStringLiteral("Leaf Unit"), QStringLiteral("NL"), QStringLiteral("Utrecht"),
                          QStringLiteral("Utrecht")}));
    QCOMPARE(boxValues(issuer),
             (QStringList{QStringLiteral("Vesk Test CA"), QStringLiteral("Vesk Tests"), QStringLiteral("Certificates"), QStringLiteral("DE"),
                          QStringLiteral("Berlin"), QStringLiteral("Berlin")}));

    // The second position has no error list: trusted.
    selector->setCurrentIndex(1);
    QCOMPARE(textOf(&dialog, "trusted"), QStringLiteral("Yes"));
    QCOMPARE(textOf(&dialog, "digest"), QString::fromLatin1(m_chain.at(1).digest(QCryptographicHash::Md5).toHex()));
    // The box found earlier is refilled when the selection changes, not replaced, so the pointer
    // taken before the switch still serves.
    QCOMPARE(boxValues(subject).first(), QStringLiteral("Vesk Test CA"));

    // Clearing empties the values but keeps the labels, so six empty strings are still found
    // rather than an empty list.
    subject->clear();
    QCOMPARE(boxValues(subject), (QStringList{QString(), QString(), QString(), QString(), QString(), QString()}));
}

void tst_ZSslInfoDialog::emptyChainShowsOneTrustedNullCertificate()
{
    ZSslInfoDialog dialog;
    // With no certificate the dialog falls back to a null one, and with no error list that counts
    // as trusted. The expected digest below is taken from a null QSslCertificate for the same
    // reason.
    dialog.setSslInfo({}, QString(), QString(), QString(), QString(), 0, 0, {});
    auto *selector = dialog.findChild<QComboBox *>(QStringLiteral("certSelector"));
    QVERIFY(!selector->isEnabled());
    QCOMPARE(textOf(&dialog, "trusted"), QStringLiteral("Yes"));
    QCOMPARE(textOf(&dialog, "digest"), QString::fromLatin1(QSslCertificate().digest(QCryptographicHash::Md5).toHex()));

    // One certificate: nothing to choose from.
    dialog.setSslInfo(m_chain.mid(0, 1), QString(), QString(), QString(), QString(), 0, 0, ZSslInfoDialog::certificateErrorsFromString(QStringLiteral("x")));
    QVERIFY(!selector->isEnabled());
    QCOMPARE(selector->count(), 1);
    QCOMPARE(textOf(&dialog, "trusted"), QStringLiteral("Yes"));
}

void tst_ZSslInfoDialog::cipher_data()
{
    QTest::addColumn<QString>("cipher");
    QTest::addColumn<int>("usedBits");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("encryption");
    QTest::addColumn<QString>("details");

    // The cipher text holds four lines in a fixed order: cipher name, authentication, key exchange
    // and MAC. The first goes into the encryption label with the bit counts, the other three into
    // the details label.
    QTest::newRow("four lines") << "AES\nRSA\nECDH\nSHA256" << 128 << 256 << "AES, using 128 bits of a 256 bit key"
                                << "Auth = RSA, Kx = ECDH, MAC = SHA256";
    // The number of used bits selects "bit" or "bits"; the key size is followed by "bit" in either
    // case. The newline at the end adds no fifth line.
    QTest::newRow("one bit") << "X\nA\nK\nM\n" << 1 << 1 << "X, using 1 bit of a 1 bit key" << "Auth = A, Kx = K, MAC = M";
    // Splitting gives seven pieces, three of them empty. Once those are dropped, four remain and
    // are read like the first row.
    QTest::newRow("empty lines dropped") << "\nAES\n\nRSA\nECDH\n\nSHA1" << 56 << 64 << "AES, using 56 bits of a 64 bit key"
                                         << "Auth = RSA, Kx = ECDH, MAC = SHA1";
    // With fewer than four lines both labels stay empty, even though the bit counts are given.
    QTest::newRow("three lines") << "AES\nRSA\nECDH" << 128 << 256 << QString() << QString();
    QTest::newRow("nothing") << QString() << 0 << 0 << QString() << QString();
    QTest::newRow("markup stays text") << "<b>AES</b>\nRSA\nECDH\nSHA" << 1 << 2 << "<b>AES</b>, using 1 bit of a 2 bit key"
                                       << "Auth = RSA, Kx = ECDH, MAC = SHA";
}

void tst_ZSslInfoDialog::cipher()
{
    QFETCH(QString, cipher);
    QFETCH(int, usedBits);
    QFETCH(int, bits);
    QFETCH(QString, encryption);
    QFETCH(QString, details);
    // A new dialog for each row, so that an expected empty label cannot depend on what an earlier
    // row left behind.
    ZSslInfoDialog dialog;
    dialog.setSslInfo(m_chain, QString(), QString(), QString(), cipher, usedBits, bits, {});
    QCOMPARE(textOf(&dialog, "encryption"), encryption);
    QCOMPARE(textOf(&dialog, "details"), details);
    // text() returns the source string whether or not the label renders it as markup, so the
    // format has to be checked separately.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("encryption"))->textFormat(), Qt::PlainText);
}

void tst_ZSslInfoDialog::indicator_data()
{
    QTest::addColumn<bool>("main");
    QTest::addColumn<bool>("auxiliary");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("explanation");
    // Both mixed cases share the medium icon, so only the explanation tells them apart.
    QTest::newRow("all") << true << true << "security-high" << "Current connection is secured with SSL.";
    QTest::newRow("main only") << true << false << "security-medium" << "The main part of this document is secured with SSL, but some parts are not.";
    QTest::newRow("others only") << false << true << "security-medium" << "Some of this document is secured with SSL, but the main part is not.";
    QTest::newRow("none") << false << false << "security-low" << "Current connection is not secured with SSL.";
}

void tst_ZSslInfoDialog::indicator()
{
    QFETCH(bool, main);
    QFETCH(bool, auxiliary);
    QFETCH(QString, icon);
    QFETCH(QString, explanation);
    ZSslInfoDialog dialog;
    dialog.setMainPartEncrypted(main);
    dialog.setAuxiliaryPartsEncrypted(auxiliary);
    // The icon is compared by name through the iconName property, since a pixmap does not tell
    // which icon it was made from.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("encryptionIndicator"))->property("iconName").toString(), icon);
    QCOMPARE(textOf(&dialog, "explanation"), explanation);
}

void tst_ZSslInfoDialog::hostShowsAsPlainText()
{
    // The host comes from the worker: markup in it must not render.
    ZSslInfoDialog dialog;
    const QString host = QStringLiteral("<img src=x><b>evil</b>.example");
    dialog.setSslInfo(m_chain, QStringLiteral("<i>ip</i>"), host, QStringLiteral("<u>v</u>"), QString(), 0, 0, {});
    auto *address = dialog.findChild<ZSqueezedTextLabel *>(QStringLiteral("address"));
    QVERIFY(address);
    QCOMPARE(address->textFormat(), Qt::PlainText);
    // A squeezed label may show a shortened text, so the host is compared with the full text it
    // keeps.
    QCOMPARE(address->fullText(), host);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("ip"))->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("sslVersion"))->textFormat(), Qt::PlainText);
    QCOMPARE(textOf(&dialog, "ip"), QStringLiteral("<i>ip</i>"));
}

void tst_ZSslInfoDialog::errorsFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ErrorLists>("expected");
    using E = QSslError;
    // Each line belongs to one certificate and the tabs separate its error codes. The empty middle
    // line must keep its place: without it, 14 would move from the third certificate to the
    // second.
    QTest::newRow("three lines") << "10\t12\n\n14"
                                 << ErrorLists{{E::SslError(10), E::SslError(12)}, {}, {E::SslError(14)}};
    QTest::newRow("garbage dropped") << "x\t7" << ErrorLists{{E::SslError(7)}};
    // An empty text still counts as one line, so the result is one empty list and not an empty
    // outer list.
    QTest::newRow("empty") << QString() << ErrorLists{{}};
    // The newline makes two lines. The first has only empty fields and the second has none, so
    // both give empty lists.
    QTest::newRow("tabs only") << "\t\t\n" << ErrorLists{{}, {}};
    // Only decimal numbers are accepted: "0x10" is dropped and "+3" is read as 3. The value -1 is
    // that of UnspecifiedError itself.
    QTest::newRow("hex and signs") << "0x10\t+3\t-1" << ErrorLists{{E::SslError(3), E::UnspecifiedError}};
    // Codes this build does not know stay errors: the certificate must not look trusted.
    QTest::newRow("unknown codes") << "9999\t-7\t2147483647" << ErrorLists{{E::UnspecifiedError, E::UnspecifiedError, E::UnspecifiedError}};
    QTest::newRow("too large for int") << "99999999999999999999" << ErrorLists{{}};
}

void tst_ZSslInfoDialog::errorsFromString()
{
    QFETCH(QString, text);
    QFETCH(ErrorLists, expected);
    QCOMPARE(ZSslInfoDialog::certificateErrorsFromString(text), expected);
}

void tst_ZSslInfoDialog::closeButtonEndsTheDialog()
{
    // Created on the heap because the dialog deletes itself; the QPointer turns null when that
    // happens, which is how the test notices.
    QPointer<ZSslInfoDialog> dialog = new ZSslInfoDialog;
    dialog->setSslInfo(m_chain, QString(), QString(), QString(), QString(), 0, 0, {});
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->show();
    // The click closes the dialog within this call, so the finished signal is already counted on
    // the next line.
    DialogDriver::button(dialog, QDialogButtonBox::Close)->click();
    QCOMPARE(finished.count(), 1);
    // It deletes itself once closed.
    QTRY_VERIFY(!dialog);
}

VESK_TEST_MAIN_IMPL(tst_ZSslInfoDialog, QApplication)

#include "tst_zsslinfodialog.moc"
