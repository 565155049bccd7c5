/*
 * Converts file names between bytes and QString, with sequenceAt() as the one judge of valid UTF-8
 * for decode() and isUtf8(). decode() escapes the bytes it rejects, and also those of valid
 * characters inside the escape range, so encode() can take every unit in that range for one
 * escaped byte. Both directions first look for something to escape and otherwise leave the whole
 * name to Qt.
 */
#include "filenamecodec.h"

#include <QStringView>

namespace
{
constexpr ushort EscapeBase = 0xEF00;

inline bool isEscape(uint codePoint)
{
    // sequenceAt() accepts every byte below 0x80, so escapes run from EscapeBase + 0x80 to
    // EscapeBase + 0xFF.
    return codePoint >= 0xEF80 && codePoint <= 0xEFFF;
}

// The length of the valid UTF-8 sequence at p with its code point, or 0
// for a byte that starts none (overlong forms and surrogates included).
int sequenceAt(const uchar *p, const uchar *end, uint *codePoint)
{
    // Read without a check: p must be before end.
    const uchar lead = *p;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    int length;
    uint value;
    uint smallest;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is invalid; the loop below relies on this to stay
    // inside the buffer.
    if (end - p < length) {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (p[i] & 0x3F);
    }
    // The bytes C0 AF, for example, give 0x2F, which is below the 0x80 a two-byte form must reach.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *codePoint = value;
    return length;
}
}

namespace FileNameCodec
{
QString decode(const char *name, int size)
{
    const auto *begin = reinterpret_cast<const uchar *>(name);
    const uchar *const end = begin + size;
    const uchar *p = begin;
    while (p < end && *p < 0x80) {
        ++p;
    }
    if (p == end) {
        return QString::fromLatin1(name, size);
    }

    bool plain = true;
    for (const uchar *q = p; q < end;) {
        uint codePoint;
        const int length = sequenceAt(q, end, &codePoint);
        if (length == 0 || isEscape(codePoint)) {
            plain = false;
            break;
        }
        q += length;
    }
    // Qt's conversion would drop a leading U+FEFF as a byte order mark,
    // and with it the difference to the name without one.
    const bool leadingMark = size >= 3 && begin[0] == 0xEF && begin[1] == 0xBB && begin[2] == 0xBF;
    if (plain && !leadingMark) {
        return QString::fromUtf8(name, size);
    }

    QString result;
    result.reserve(size);
    result.append(QLatin1String(name, int(p - begin)));
    while (p < end) {
        uint codePoint;
        const int length = sequenceAt(p, end, &codePoint);
        if (length == 0) {
            // Only this byte is passed over, so the scan resumes right behind it: E2 82 41 becomes
            // U+EFE2, U+EF82 and a plain "A".
            result.append(QChar(ushort(EscapeBase + *p)));
            ++p;
        } else if (isEscape(codePoint)) {
            // U+EF80 is stored as EE BE 80 and becomes U+EFEE U+EFBE U+EF80; kept as it is, it
            // would encode to the single byte 80.
            for (int i = 0; i < length; ++i) {
                result.append(QChar(ushort(EscapeBase + p[i])));
            }
            p += length;
        } else {
            if (codePoint > 0xFFFF) {
                result.append(QChar(QChar::highSurrogate(codePoint)));
                result.append(QChar(QChar::lowSurrogate(codePoint)));
            } else {
                result.append(QChar(ushort(codePoint)));
            }
            p += length;
        }
    }
    return result;
}

QByteArray encode(const QString &name)
{
    const QChar *const chars = name.constData();
    const int size = name.size();
    int first = 0;
    while (first < size && !isEscape(chars[first].unicode())) {
        ++first;
    }
    if (first == size) {
        return name.toUtf8();
    }

    QByteArray result;
    // Enough for any name: one UTF-16 unit gives at most three bytes, a surrogate pair four.
    result.reserve(size * 3);
    const QStringView view(name);
    int start = 0;
    for (int i = first; i < size; ++i) {
        const ushort unit = chars[i].unicode();
        if (!isEscape(unit)) {
            continue;
        }
        if (i > start) {
            // Text between escapes is converted as one run, which keeps surrogate pairs together.
            result.append(view.mid(start, i - start).toUtf8());
        }
        result.append(char(unit - EscapeBase));
        start = i + 1;
    }
    if (start < size) {
        result.append(view.mid(start).toUtf8());
    }
    return result;
}

bool isUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *const end = p + bytes.size();
    while (p < end) {
        uint codePoint;
        const int length = sequenceAt(p, end, &codePoint);
        // Characters in the escape range count as valid here, unlike in decode().
        if (length == 0) {
            return false;
        }
        p += length;
    }
    return true;
}
}
