#ifndef ZFILEFILTER_H
#define ZFILEFILTER_H

#include "veskcore_export.h"

#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class ZFileFilterPrivate;

/**
 * One entry of a file-type filter: a label for the user and either
 * file-name patterns ("*.txt") or MIME type names ("text/plain").
 * Implicitly shared; a filter is built whole and only read afterwards.
 *
 * The filter string is the compact text form of a list of filters:
 *
 * - MIME form, when its first "/" stands after the first character and is
 *   not escaped: MIME type names separated by blanks, one filter each.
 * - Pattern form otherwise: one filter per line, "patterns|label" or just
 *   "patterns" (the label being the line itself); patterns are separated
 *   by single blanks, and "\/" stands for "/" anywhere in the text.
 *
 * Known limits of this form, kept because callers store such strings:
 *
 * - A label containing a line feed is written as is and reads back as
 *   several filters.
 * - A pattern containing "/" is written unescaped; read back, the string
 *   may look like the MIME form. Only the label's "/" is escaped.
 * - A pattern containing a blank reads back as two patterns, and a label
 *   equal to the patterns is not written at all.
 */
class VESKCORE_EXPORT ZFileFilter
{
public:
    /** An empty filter: no label, no patterns. */
    ZFileFilter();
    ZFileFilter(const QString &label, const QStringList &filePatterns, const QStringList &mimePatterns);
    ZFileFilter(const ZFileFilter &other);
    ZFileFilter &operator=(const ZFileFilter &other);
    ~ZFileFilter();

    /** Equal label, file patterns and MIME patterns. */
    bool operator==(const ZFileFilter &other) const;
    bool operator!=(const ZFileFilter &other) const;

    QString label() const;
    QStringList filePatterns() const;
    QStringList mimePatterns() const;

    /** True when there are neither file nor MIME patterns, whatever the label. */
    bool isEmpty() const;

    /**
     * This filter as a filter string. A filter with both file and MIME
     * patterns has no such form: the result is empty and a warning is logged.
     */
    QString toFilterString() const;

    /** The filters of a filter string, in its order. */
    static QVector<ZFileFilter> fromFilterString(const QString &filterString);

    /**
     * A filter for one MIME type: labelled with the type's description
     * (empty for an unknown type), with @p mimeType as its only MIME
     * pattern. An empty name gives the empty filter.
     */
    static ZFileFilter fromMimeType(const QString &mimeType);

private:
    QSharedDataPointer<ZFileFilterPrivate> d;
};

Q_DECLARE_TYPEINFO(ZFileFilter, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(ZFileFilter)

#endif
