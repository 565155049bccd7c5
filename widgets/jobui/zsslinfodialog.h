#ifndef ZSSLINFODIALOG_H
#define ZSSLINFODIALOG_H

#include "veskwidgets_export.h"

#include <QDialog>
#include <QList>
#include <QSslError>

#include <memory>

class QSslCertificate;
class ZSslInfoDialogPrivate;

/**
 * The TLS details of a connection: which parts of the document were
 * encrypted, the peer's address, protocol and cipher, and for each
 * certificate of the peer's chain its trust, validity, serial number,
 * digests, subject and issuer. Everything the peer sent shows as plain
 * text. Deletes itself when closed.
 */
class VESKWIDGETS_EXPORT ZSslInfoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZSslInfoDialog(QWidget *parent = nullptr);
    ~ZSslInfoDialog() override;

    void setMainPartEncrypted(bool encrypted);
    void setAuxiliaryPartsEncrypted(bool encrypted);

    /**
     * @p cipher holds the cipher's name, authentication, key exchange and
     * MAC on four lines; @p validationErrors the errors of each chain
     * position (a position without a list counts as trusted).
     */
    void setSslInfo(const QList<QSslCertificate> &certificateChain,
                    const QString &ip,
                    const QString &host,
                    const QString &sslProtocol,
                    const QString &cipher,
                    int usedBits,
                    int bits,
                    const QList<QList<QSslError::SslError>> &validationErrors);

    /**
     * The error lists of a chain from their text form: one line per
     * position, decimal error codes separated by tabs. Parts that are not
     * numbers are dropped; empty lines give empty lists.
     */
    static QList<QList<QSslError::SslError>> certificateErrorsFromString(const QString &errorsString);

private Q_SLOTS:
    void displayFromChain(int index);

private:
    void updateWhichPartsEncrypted();
    std::unique_ptr<ZSslInfoDialogPrivate> const d;
};

#endif
