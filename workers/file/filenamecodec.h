#ifndef VESK_FILE_FILENAMECODEC_H
#define VESK_FILE_FILENAMECODEC_H

#include <QByteArray>
#include <QString>

/**
 * Turns local file names (bytes) into text and back without losing any.
 *
 * Names are UTF-8. A byte that is not part of a valid UTF-8 sequence
 * cannot be shown as text, and the usual conversion turns it into U+FFFD,
 * after which the file can no longer be named. Here each such byte b
 * becomes the private-use character U+EF00 + b (U+EF80 to U+EFFF), which
 * survives URLs and every later conversion, and encode() turns it back
 * into the byte. So that no name is ambiguous, a name that really holds
 * one of those characters has the bytes of that character escaped the
 * same way; decode() and encode() are exact inverses for any byte string.
 */
namespace FileNameCodec
{
QString decode(const char *name, int size);

inline QString decode(const QByteArray &name)
{
    return decode(name.constData(), name.size());
}

QByteArray encode(const QString &name);

/** Whether @p bytes are valid UTF-8 throughout. */
bool isUtf8(const QByteArray &bytes);
}

#endif
