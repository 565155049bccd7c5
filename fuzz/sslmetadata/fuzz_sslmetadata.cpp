// The SSL metadata a worker sends with its SSL question, read the way the
// ask-user handler reads it before a dialog shows it. The input holds the
// values of "ssl_peer_chain", "ssl_cert_errors", "ssl_cipher_used_bits",
// "ssl_cipher_bits" and "ssl_peer_ip", in that order, separated by NUL
// bytes. Any input gives a chain of real certificates (all parts, or the
// ones before the first that did not decode), bit counts that are not
// negative and one error list per line of errors.

#include "metadata.h"
#include "widgetsaskuseractionhandler_p.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> fields = QByteArray(reinterpret_cast<const char *>(data), int(size)).split('\0');
    static const char *const keys[] = {"ssl_peer_chain", "ssl_cert_errors", "ssl_cipher_used_bits", "ssl_cipher_bits", "ssl_peer_ip"};
    Vesk::MetaData metaData;
    for (int i = 0; i < fields.size() && i < 5; ++i) {
        metaData.insert(QString::fromLatin1(keys[i]), QString::fromUtf8(fields.at(i)));
    }

    const Vesk::SslConnectionDetails details = Vesk::SslConnectionDetails::fromMetaData(metaData);

    const QString chain = metaData.value(QStringLiteral("ssl_peer_chain"));
    const int parts = chain.split(QChar(0x01), Qt::SkipEmptyParts).size();
    if (details.chain.size() > parts || (details.chainDecoded && details.chain.size() != parts)) {
        std::abort();
    }
    for (const QSslCertificate &certificate : details.chain) {
        if (certificate.isNull()) {
            std::abort();
        }
        // What the certificate box shows of each position.
        (void)certificate.subjectInfo(QSslCertificate::CommonName).size();
        (void)certificate.issuerInfo(QSslCertificate::Organization).size();
        (void)certificate.serialNumber().size();
        (void)certificate.effectiveDate().isValid();
        (void)certificate.expiryDate().isValid();
        (void)certificate.digest(QCryptographicHash::Sha1).size();
    }
    if (details.usedBits < 0 || details.bits < 0) {
        std::abort();
    }
    const QString errors = metaData.value(QStringLiteral("ssl_cert_errors"));
    if (details.certificateErrors.size() != errors.count(QLatin1Char('\n')) + 1) {
        std::abort();
    }
    return 0;
}
