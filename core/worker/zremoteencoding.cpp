/*
 * Converts names through one QTextCodec and checks each conversion by turning the result back; a
 * mismatch switches to Latin-1. The URL methods take their part of the path fully decoded and pass
 * it to encode(). The constructor calls setEncoding() first, so a codec is chosen before any
 * conversion.
 */
#include "zremoteencoding.h"

#include <QTextCodec>
#include <QUrl>

class ZRemoteEncodingPrivate
{
public:
    QTextCodec *codec = nullptr;
    QByteArray encodingName;
};

ZRemoteEncoding::ZRemoteEncoding(const char *name)
    : d(new ZRemoteEncodingPrivate)
{
    setEncoding(name);
}

ZRemoteEncoding::~ZRemoteEncoding() = default;

QString ZRemoteEncoding::decode(const QByteArray &name) const
{
    const QString result = d->codec->toUnicode(name);
    // With UTF-8, the single byte E9 decodes to a replacement character, which encodes to three
    // other bytes; the mismatch makes the result "é".
    if (d->codec->fromUnicode(result) != name) {
        // The codec cannot represent these bytes; Latin-1 maps every byte.
        return QString::fromLatin1(name.constData());
    }
    return result;
}

QByteArray ZRemoteEncoding::encode(const QString &name) const
{
    const QByteArray result = d->codec->fromUnicode(name);
    if (d->codec->toUnicode(result) != name) {
        return name.toLatin1();
    }
    return result;
}

QByteArray ZRemoteEncoding::encode(const QUrl &url) const
{
    return encode(url.path(QUrl::FullyDecoded));
}

QByteArray ZRemoteEncoding::directory(const QUrl &url, bool ignoreTrailingSlash) const
{
    QUrl dirUrl(url);
    if (ignoreTrailingSlash && dirUrl.path(QUrl::FullyDecoded).endsWith(QLatin1Char('/'))) {
        // Without its last slash, /a/b/ yields the folder /a/; with the slash kept, it yields
        // /a/b/.
        dirUrl = dirUrl.adjusted(QUrl::StripTrailingSlash);
    }
    return encode(dirUrl.adjusted(QUrl::RemoveFilename).path(QUrl::FullyDecoded));
}

QByteArray ZRemoteEncoding::fileName(const QUrl &url) const
{
    return encode(url.fileName(QUrl::FullyDecoded));
}

const char *ZRemoteEncoding::encoding() const
{
    // Stored in the object because name() returns a temporary, whose bytes would be gone after the
    // return.
    d->encodingName = d->codec->name();
    return d->encodingName.constData();
}

int ZRemoteEncoding::encodingMib() const
{
    return d->codec->mibEnum();
}

void ZRemoteEncoding::setEncoding(const char *name)
{
    if (name) {
        // An unknown name gives null and drops the previous codec, which lets the fallbacks below
        // run.
        d->codec = QTextCodec::codecForName(name);
    }
    if (!d->codec) {
        d->codec = QTextCodec::codecForMib(106);
    }
    if (!d->codec) {
        d->codec = QTextCodec::codecForMib(4);
    }
}

void ZRemoteEncoding::virtual_hook(int, void *)
{
}
