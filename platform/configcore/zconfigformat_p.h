#ifndef ZCONFIGFORMAT_P_H
#define ZCONFIGFORMAT_P_H

#include "brix5configcore_export.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class QIODevice;

/**
 * The text form of configuration files, kept apart from ZConfig so that
 * reading and the line-preserving merge of sync() share one parser.
 *
 * Values are kept in their escaped file form (raw bytes) and decoded only
 * when read, because the same text means different things to a string, a
 * comma list and an XDG list reader.
 */
namespace ZConfigFormat
{
/** Separates the names of nested groups in the full name of a group. */
constexpr QChar groupSeparator()
{
    return QChar(0x1d);
}
QString defaultGroupName();

/** Files larger than this are not read (and therefore never rewritten). */
constexpr qint64 maximumFileSize = 32 * 1024 * 1024;

/**
 * What @p device holds, up to maximumFileSize + 1 bytes, so that a file
 * that grew past the limit since its size was checked shows as too large.
 * Memory grows with what is read instead of being taken for the whole
 * limit up front.
 */
BRIX5CONFIGCORE_TESTS_EXPORT QByteArray readFile(QIODevice &device);

struct Line {
    enum Kind : quint8 {
        Blank,
        Comment,
        Header,
        Entry,
        /** A line that is none of the above, or an entry under a malformed header: kept, never read. */
        Other,
    };
    Kind kind = Other;
    /** The full name of the group that the line belongs to. */
    QString group;
    /** The entry's key as stored in memory: options removed, locale suffix kept. */
    QString key;
    /** The entry's escaped value. */
    QByteArray value;
    bool expand = false;
    bool deleted = false;
};

/**
 * Calls @p visit(const QByteArray &text, const Line &line) for every line of
 * @p data, in order; @p text is the line without its terminator.
 * Returns the number of malformed lines.
 */
template<typename Visitor>
int parse(const QByteArray &data, Visitor &&visit);

// Exposed for the template above.
BRIX5CONFIGCORE_TESTS_EXPORT void parseLine(const QByteArray &text, Line &line, bool &inBadGroup, QString &currentGroup);

/** A value for string readers: escapes decoded, unknown escapes kept as they are. */
BRIX5CONFIGCORE_TESTS_EXPORT QByteArray unescape(const QByteArray &raw);
BRIX5CONFIGCORE_TESTS_EXPORT QString decodeString(const QByteArray &raw);
BRIX5CONFIGCORE_TESTS_EXPORT QByteArray escapeString(const QString &value);
BRIX5CONFIGCORE_TESTS_EXPORT QByteArray escapeBytes(const QByteArray &value);

/** Comma lists: "," inside an item is "\,". */
BRIX5CONFIGCORE_TESTS_EXPORT QStringList decodeList(const QByteArray &raw, char separator = ',');
BRIX5CONFIGCORE_TESTS_EXPORT QByteArray encodeList(const QStringList &items, char separator = ',');
/** XDG lists: every item ends with ";", a ";" inside an item is "\;". */
BRIX5CONFIGCORE_TESTS_EXPORT QStringList decodeXdgList(const QByteArray &raw);
BRIX5CONFIGCORE_TESTS_EXPORT QByteArray encodeXdgList(const QStringList &items);

/** "$VAR", "${VAR}" and "$HOME" replaced from the environment, "$$" as "$". */
BRIX5CONFIGCORE_TESTS_EXPORT QString expandVariables(const QString &text);

BRIX5CONFIGCORE_TESTS_EXPORT QByteArray escapeKey(const QString &key);
/** The header line of a group: "[A][B]" for the full name "A" 0x1d "B". */
BRIX5CONFIGCORE_TESTS_EXPORT QByteArray headerLine(const QString &fullGroupName);

/** What sync() changes in one file. */
struct Change {
    enum Kind : quint8 {
        Write,
        /** Removes the key's lines. */
        Remove,
        /** Replaces the key's lines by a deletion mark that hides lower files' values. */
        Mask,
    };
    Kind kind = Write;
    QByteArray value;
};
using Changes = QMap<QString, QMap<QString, Change>>;

/**
 * The file @p current with @p changes applied and the groups in
 * @p deletedGroups (with their nested groups) removed first; every other
 * line stays as it was.
 */
BRIX5CONFIGCORE_TESTS_EXPORT QByteArray merge(const QByteArray &current, const Changes &changes, const QSet<QString> &deletedGroups);
}

template<typename Visitor>
int ZConfigFormat::parse(const QByteArray &data, Visitor &&visit)
{
    int malformed = 0;
    bool inBadGroup = false;
    QString currentGroup = defaultGroupName();
    const char *begin = data.constData();
    const char *const end = begin + data.size();
    // A byte-order mark is not part of the first line's text.
    if (data.startsWith("\xEF\xBB\xBF")) {
        begin += 3;
    }
    Line line;
    while (begin < end) {
        const char *eol = static_cast<const char *>(memchr(begin, '\n', end - begin));
        const char *next = eol ? eol + 1 : end;
        if (!eol) {
            eol = end;
        }
        if (eol > begin && eol[-1] == '\r') {
            --eol;
        }
        const QByteArray text = QByteArray::fromRawData(begin, int(eol - begin));
        parseLine(text, line, inBadGroup, currentGroup);
        if (line.kind == Line::Other) {
            ++malformed;
        }
        visit(text, line);
        begin = next;
    }
    return malformed;
}

#endif
