#ifndef ZREMOTEENCODING_H
#define ZREMOTEENCODING_H

#include "veskcore_export.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QUrl;
class ZRemoteEncodingPrivate;

/**
 * Converts file names between the bytes a remote server uses and Unicode,
 * for workers that talk to servers whose names are not in UTF-8.
 *
 * Conversions never fail: a name that does not survive a round trip
 * through the chosen codec is taken as Latin-1 instead.
 */
class VESKCORE_EXPORT ZRemoteEncoding
{
public:
    /** Uses the codec named @p name, or UTF-8 when there is none by that name. */
    explicit ZRemoteEncoding(const char *name = nullptr);
    virtual ~ZRemoteEncoding();

    QString decode(const QByteArray &name) const;
    QByteArray encode(const QString &name) const;
    /** The fully decoded path of @p url, encoded. */
    QByteArray encode(const QUrl &url) const;
    /** The folder part of the path of @p url, encoded. */
    QByteArray directory(const QUrl &url, bool ignoreTrailingSlash = true) const;
    /** The file name of @p url, encoded. */
    QByteArray fileName(const QUrl &url) const;

    /** The codec's name, valid until the next call or the object's end. */
    const char *encoding() const;
    int encodingMib() const;

    /**
     * Switches to the codec named @p name, falling back to UTF-8 (or
     * Latin-1) when there is none by that name. A null name keeps the
     * current codec.
     */
    void setEncoding(const char *name);

protected:
    virtual void virtual_hook(int id, void *data);

private:
    Q_DISABLE_COPY(ZRemoteEncoding)
    std::unique_ptr<ZRemoteEncodingPrivate> const d;
};

#endif
