/*
 * Holds one file-type filter and converts it to and from the text form in which filters are
 * stored. Writing joins the patterns and escapes the label; reading first decides from the first
 * slash whether the text lists MIME types or patterns, then builds one filter per name or line.
 */
#include "zfilefilter.h"

#include "veskcoredebug.h"

#include <QMimeDatabase>
#include <QSharedData>

class ZFileFilterPrivate : public QSharedData
{
public:
    QString label;
    QStringList filePatterns;
    QStringList mimePatterns;
};

ZFileFilter::ZFileFilter()
    : d(new ZFileFilterPrivate)
{
}

ZFileFilter::ZFileFilter(const QString &label, const QStringList &filePatterns, const QStringList &mimePatterns)
    : d(new ZFileFilterPrivate)
{
    d->label = label;
    d->filePatterns = filePatterns;
    d->mimePatterns = mimePatterns;
}

ZFileFilter::ZFileFilter(const ZFileFilter &other) = default;
ZFileFilter &ZFileFilter::operator=(const ZFileFilter &other) = default;
ZFileFilter::~ZFileFilter() = default;

bool ZFileFilter::operator==(const ZFileFilter &other) const
{
    // Copies that still share their data are equal without comparing any strings.
    return d == other.d
        || (d->label == other.d->label && d->filePatterns == other.d->filePatterns && d->mimePatterns == other.d->mimePatterns);
}

bool ZFileFilter::operator!=(const ZFileFilter &other) const
{
    return !operator==(other);
}

QString ZFileFilter::label() const
{
    return d->label;
}

QStringList ZFileFilter::filePatterns() const
{
    return d->filePatterns;
}

QStringList ZFileFilter::mimePatterns() const
{
    return d->mimePatterns;
}

bool ZFileFilter::isEmpty() const
{
    return d->filePatterns.isEmpty() && d->mimePatterns.isEmpty();
}

QString ZFileFilter::toFilterString() const
{
    if (!d->filePatterns.isEmpty() && !d->mimePatterns.isEmpty()) {
        qCWarning(VESK_CORE_LOG) << "ZFileFilters with both mime and file patterns cannot be converted to filter strings";
        return QString();
    }
    if (!d->mimePatterns.isEmpty()) {
        return d->mimePatterns.join(QLatin1Char(' '));
    }
    const QString patterns = d->filePatterns.join(QLatin1Char(' '));
    // A label equal to the patterns can be dropped, because reading a line without a bar uses the
    // line as its label.
    if (d->label.isEmpty() || patterns == d->label) {
        return patterns;
    }
    QString label = d->label;
    // The escape keeps a label from looking like a MIME type: "*.c" with label "C/C++" becomes
    // "*.c|C\/C++".
    label.replace(QLatin1Char('/'), QLatin1String("\\/"));
    return patterns + QLatin1Char('|') + label;
}

QVector<ZFileFilter> ZFileFilter::fromFilterString(const QString &filterString)
{
    QVector<ZFileFilter> filters;

    const int slash = filterString.indexOf(QLatin1Char('/'));
    // In "text/plain" the slash at index 4 follows a "t", so this is the MIME form; in
    // "*.c|C\/C++" it follows a backslash, so it is not. A slash at index 0 also means patterns.
    const bool mimeForm = slash > 0 && filterString.at(slash - 1) != QLatin1Char('\\');
    if (mimeForm) {
        const QStringList names = filterString.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        filters.reserve(names.size());
        for (const QString &name : names) {
            filters.append(fromMimeType(name));
        }
        return filters;
    }

    QString text = filterString;
    text.replace(QLatin1String("\\/"), QLatin1String("/"));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    filters.reserve(lines.size());
    for (const QString &line : lines) {
        const int bar = line.indexOf(QLatin1Char('|'));
        const QString patterns = bar < 0 ? line : line.left(bar);
        const QString label = bar < 0 ? line : line.mid(bar + 1);
        // The split keeps empty parts, so two blanks in a row yield an empty pattern between them.
        filters.append(ZFileFilter(label, patterns.split(QLatin1Char(' ')), QStringList()));
    }
    return filters;
}

ZFileFilter ZFileFilter::fromMimeType(const QString &mimeType)
{
    if (mimeType.isEmpty()) {
        return ZFileFilter();
    }
    static const QMimeDatabase db;
    return ZFileFilter(db.mimeTypeForName(mimeType).comment(), QStringList(), QStringList{mimeType});
}
