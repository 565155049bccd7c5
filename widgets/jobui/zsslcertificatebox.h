#ifndef ZSSLCERTIFICATEBOX_H
#define ZSSLCERTIFICATEBOX_H

#include "veskwidgets_export.h"

#include <QWidget>

#include <memory>

class QSslCertificate;
class ZSslCertificateBoxPrivate;

/** Shows one party of a certificate: names, organisation and place, as plain text. */
class VESKWIDGETS_EXPORT ZSslCertificateBox : public QWidget
{
    Q_OBJECT

public:
    enum CertificateParty {
        Subject = 0,
        Issuer = 1,
    };

    explicit ZSslCertificateBox(QWidget *parent = nullptr);
    ~ZSslCertificateBox() override;

    /** Shows the subject or the issuer of @p certificate; another @p party changes nothing. */
    void setCertificate(const QSslCertificate &certificate, CertificateParty party);
    /** Empties the six values. */
    void clear();

private:
    friend class ZSslCertificateBoxPrivate;
    std::unique_ptr<ZSslCertificateBoxPrivate> const d;
};

#endif
