#include "zconfigformat_p.h"

#include <QDir>
#include <QIODevice>
#include <QVector>

namespace
{
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmed(const QByteArray &text)
{
    int from = 0;
    int to = text.size();
    while (from < to && isBlank(text.at(from))) {
        ++from;
    }
    while (to > from && isBlank(text.at(to - 1))) {
        --to;
    }
    return QByteArray(text.constData() + from, to - from);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

const char s_hexDigits[] = "0123456789abcdef";

void appendHexEscape(QByteArray &out, uchar c)
{
    out += "\\x";
    out += s_hexDigits[c >> 4];
    out += s_hexDigits[c & 0xf];
}

// Escapes what the line form cannot hold: the escape character itself,
// control characters, and blanks at either end, which parsing trims.
// @p special lists further bytes that must not appear as they are; a list
// @p separator inside an item is written "\<separator>".
QByteArray escape(const QByteArray &bytes, const char *special = "", bool escapeHigh = false, char separator = 0)
{
    QByteArray out;
    out.reserve(bytes.size() + 8);
    int lead = 0;
    while (lead < bytes.size() && bytes.at(lead) == ' ') {
        ++lead;
    }
    int trail = bytes.size();
    while (trail > lead && bytes.at(trail - 1) == ' ') {
        --trail;
    }
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes.at(i));
        switch (c) {
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case ' ':
            if (i < lead || i >= trail) {
                out += "\\s";
                continue;
            }
            break;
        default:
            break;
        }
        if (separator && c == uchar(separator)) {
            out += '\\';
            out += separator;
        } else if (c < 0x20 || c == 0x7f || (escapeHigh && c >= 0x80) || (c && strchr(special, char(c)))) {
            appendHexEscape(out, c);
        } else {
            out += char(c);
        }
    }
    return out;
}

bool isValidUtf8(const QByteArray &bytes)
{
    // Cheaper than a decoder round trip for the common all-ASCII value.
    for (char c : bytes) {
        if (uchar(c) >= 0x80) {
            return QString::fromUtf8(bytes).toUtf8() == bytes;
        }
    }
    return true;
}

// Splits at unescaped separators, turning "\<separator>" into the separator
// and leaving every other escape for the item decoder.
QVector<QByteArray> splitRaw(const QByteArray &raw, char separator)
{
    QVector<QByteArray> items;
    QByteArray item;
    for (int i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c == '\\' && i + 1 < raw.size()) {
            const char next = raw.at(i + 1);
            if (next == separator) {
                // Handed on hex-escaped: the item decoder turns it back into
                // the separator character.
                appendHexEscape(item, uchar(separator));
            } else {
                item += c;
                item += next;
            }
            ++i;
        } else if (c == separator) {
            items.append(item);
            item.clear();
        } else {
            item += c;
        }
    }
    items.append(item);
    return items;
}

bool isNameStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

QString environmentValue(const QString &name)
{
    QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
    if (value.isEmpty() && name == QLatin1String("HOME")) {
        value = QDir::homePath();
    }
    return value;
}

// Parses "[A][B]" (with an optional trailing "[$i]"); false when malformed.
bool parseHeader(const QByteArray &text, QString &group)
{
    QVector<QByteArray> rawNames;
    int pos = 0;
    const int size = text.size();
    while (pos < size && text.at(pos) == '[') {
        const int close = text.indexOf(']', pos + 1);
        if (close < 0) {
            return false;
        }
        rawNames.append(QByteArray(text.constData() + pos + 1, close - pos - 1));
        pos = close + 1;
    }
    for (; pos < size; ++pos) {
        if (!isBlank(text.at(pos))) {
            return false;
        }
    }
    // Lock-down marks are not supported and say nothing about the name. A
    // name that itself starts with "$" is written with the "$" escaped.
    while (!rawNames.isEmpty() && rawNames.last().startsWith('$')) {
        rawNames.removeLast();
    }
    if (rawNames.isEmpty()) {
        return false;
    }
    QStringList names;
    names.reserve(rawNames.size());
    for (const QByteArray &raw : qAsConst(rawNames)) {
        names.append(ZConfigFormat::decodeString(raw));
    }
    for (const QString &name : qAsConst(names)) {
        if (name.isEmpty() || name.contains(ZConfigFormat::groupSeparator())) {
            return false;
        }
    }
    if (names.size() == 1 && names.first() == ZConfigFormat::defaultGroupName()) {
        group = names.first();
        return true;
    }
    group = names.join(ZConfigFormat::groupSeparator());
    return true;
}
}

QByteArray ZConfigFormat::readFile(QIODevice &device)
{
    const qint64 limit = maximumFileSize + 1;
    QByteArray data;
    data.reserve(int(qBound<qint64>(0, device.size(), limit)));
    char chunk[16384];
    while (data.size() < limit) {
        const qint64 count = device.read(chunk, qMin<qint64>(sizeof(chunk), limit - data.size()));
        if (count <= 0) {
            break;
        }
        data.append(chunk, int(count));
    }
    return data;
}

QString ZConfigFormat::defaultGroupName()
{
    return QStringLiteral("<default>");
}

void ZConfigFormat::parseLine(const QByteArray &text, Line &line, bool &inBadGroup, QString &currentGroup)
{
    line.key.clear();
    line.value.clear();
    line.expand = false;
    line.deleted = false;

    int start = 0;
    while (start < text.size() && isBlank(text.at(start))) {
        ++start;
    }
    if (start == text.size()) {
        line.kind = Line::Blank;
        line.group = currentGroup;
        return;
    }
    const char first = text.at(start);
    if (first == '#') {
        line.kind = Line::Comment;
        line.group = currentGroup;
        return;
    }
    if (first == '[') {
        const QByteArray header = trimmed(text.mid(start));
        if (header.startsWith("[$") && header.indexOf(']') == header.size() - 1) {
            // A lone lock-down mark: not supported, not a group either.
            line.kind = Line::Comment;
            line.group = currentGroup;
            return;
        }
        QString group;
        if (parseHeader(header, group)) {
            currentGroup = group;
            inBadGroup = false;
            line.kind = Line::Header;
        } else {
            // The entries below a broken header belong to no group we can
            // name; reading them into the previous group would be worse.
            inBadGroup = true;
            line.kind = Line::Other;
        }
        line.group = currentGroup;
        return;
    }

    line.group = currentGroup;
    const int equals = text.indexOf('=', start);
    QByteArray keyPart = trimmed(equals < 0 ? text.mid(start) : text.mid(start, equals - start));
    if (equals >= 0) {
        line.value = trimmed(text.mid(equals + 1));
    }

    // Trailing "[$x]" groups are options; the first other bracket group
    // from the end is the locale and stays part of the key.
    QByteArray options;
    int keyEnd = keyPart.size();
    while (keyEnd > 0 && keyPart.at(keyEnd - 1) == ']') {
        const int open = keyPart.lastIndexOf('[', keyEnd - 1);
        if (open <= 0 || keyPart.at(open + 1) != '$') {
            break;
        }
        options += keyPart.mid(open + 2, keyEnd - open - 3);
        keyEnd = open;
    }
    keyPart.truncate(keyEnd);
    line.expand = options.contains('e');
    line.deleted = options.contains('d');

    if (keyPart.isEmpty() || (equals < 0 && !line.deleted) || inBadGroup) {
        line.kind = Line::Other;
        return;
    }
    line.key = decodeString(keyPart);
    line.kind = Line::Entry;
}

QByteArray ZConfigFormat::unescape(const QByteArray &raw)
{
    if (!raw.contains('\\')) {
        return raw;
    }
    QByteArray out;
    out.reserve(raw.size());
    const int size = raw.size();
    for (int i = 0; i < size; ++i) {
        const char c = raw.at(i);
        if (c != '\\' || i + 1 == size) {
            out += c;
            continue;
        }
        const char next = raw.at(i + 1);
        switch (next) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 's':
            out += ' ';
            break;
        case 'x': {
            const int high = i + 2 < size ? hexValue(raw.at(i + 2)) : -1;
            const int low = i + 3 < size ? hexValue(raw.at(i + 3)) : -1;
            if (high < 0 || low < 0) {
                out += "\\x";
                break;
            }
            out += char(high * 16 + low);
            i += 2;
            break;
        }
        default:
            // Not ours: leave it for whoever wrote it.
            out += c;
            out += next;
            break;
        }
        ++i;
    }
    return out;
}

QString ZConfigFormat::decodeString(const QByteArray &raw)
{
    return QString::fromUtf8(unescape(raw));
}

QByteArray ZConfigFormat::escapeString(const QString &value)
{
    return escape(value.toUtf8());
}

QByteArray ZConfigFormat::escapeBytes(const QByteArray &value)
{
    // Keep the file valid UTF-8 whatever the bytes are.
    return escape(value, "", !isValidUtf8(value));
}

QStringList ZConfigFormat::decodeList(const QByteArray &raw, char separator)
{
    if (raw.isEmpty()) {
        return QStringList();
    }
    // A list of one empty item must differ from the empty list.
    if (raw == "\\0") {
        return QStringList(QString());
    }
    const QVector<QByteArray> parts = splitRaw(raw, separator);
    QStringList items;
    items.reserve(parts.size());
    for (const QByteArray &part : parts) {
        items.append(decodeString(part));
    }
    return items;
}

QByteArray ZConfigFormat::encodeList(const QStringList &items, char separator)
{
    if (items.size() == 1 && items.first().isEmpty()) {
        return QByteArrayLiteral("\\0");
    }
    QByteArray out;
    for (int i = 0; i < items.size(); ++i) {
        if (i) {
            out += separator;
        }
        out += escape(items.at(i).toUtf8(), "", false, separator);
    }
    return out;
}

QStringList ZConfigFormat::decodeXdgList(const QByteArray &raw)
{
    if (raw.isEmpty()) {
        return QStringList();
    }
    QVector<QByteArray> parts = splitRaw(raw, ';');
    // The ";" that ends the last item leaves nothing behind it.
    if (parts.size() > 1 && parts.last().isEmpty()) {
        parts.removeLast();
    }
    QStringList items;
    items.reserve(parts.size());
    for (const QByteArray &part : qAsConst(parts)) {
        items.append(decodeString(part));
    }
    return items;
}

QByteArray ZConfigFormat::encodeXdgList(const QStringList &items)
{
    QByteArray out;
    for (const QString &item : items) {
        out += escape(item.toUtf8(), "", false, ';');
        out += ';';
    }
    return out;
}

QString ZConfigFormat::expandVariables(const QString &text)
{
    const int dollar = text.indexOf(QLatin1Char('$'));
    if (dollar < 0) {
        return text;
    }
    QString out = text.left(dollar);
    const int size = text.size();
    for (int i = dollar; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('$') || i + 1 == size) {
            out += c;
            continue;
        }
        const QChar next = text.at(i + 1);
        if (next == QLatin1Char('$')) {
            out += c;
            ++i;
        } else if (next == QLatin1Char('{')) {
            // Only as far as the name goes: searching on for a "}" at every
            // "${" would take time that grows with the square of the text.
            int close = i + 2;
            if (close < size && isNameStart(text.at(close))) {
                while (close < size && isNameChar(text.at(close))) {
                    ++close;
                }
            }
            if (close == i + 2 || close == size || text.at(close) != QLatin1Char('}')) {
                out += c;
                continue;
            }
            out += environmentValue(text.mid(i + 2, close - i - 2));
            i = close;
        } else if (isNameStart(next)) {
            int k = i + 1;
            while (k < size && isNameChar(text.at(k))) {
                ++k;
            }
            out += environmentValue(text.mid(i + 1, k - i - 1));
            i = k - 1;
        } else {
            // "$(" and friends are shell syntax: kept as text, never run.
            out += c;
        }
    }
    return out;
}

QByteArray ZConfigFormat::escapeKey(const QString &key)
{
    QByteArray out = escape(key.toUtf8(), "=");
    if (out.startsWith('[')) {
        out.replace(0, 1, "\\x5b");
    } else if (out.startsWith('#')) {
        out.replace(0, 1, "\\x23");
    }
    // "[$...]" after a key holds its options ("[$d]" deletes it); as part of
    // the key's own name it must not read as one.
    out.replace("[$", "[\\x24");
    return out;
}

QByteArray ZConfigFormat::headerLine(const QString &fullGroupName)
{
    QByteArray out;
    const QStringList names = fullGroupName.split(groupSeparator());
    for (const QString &name : names) {
        QByteArray escaped = escape(name.toUtf8(), "[]");
        // "[$...]" is a lock-down mark, not a group.
        if (escaped.startsWith('$')) {
            escaped.replace(0, 1, "\\x24");
        }
        out += '[';
        out += escaped;
        out += ']';
    }
    return out;
}

namespace
{
// Looks the group and each of its ancestors up, rather than comparing it
// with every deleted group: a program may delete thousands at once.
bool isInDeletedGroup(const QString &group, const QSet<QString> &deletedGroups)
{
    if (deletedGroups.contains(group)) {
        return true;
    }
    for (int end = group.lastIndexOf(ZConfigFormat::groupSeparator()); end > 0; end = group.lastIndexOf(ZConfigFormat::groupSeparator(), end - 1)) {
        if (deletedGroups.contains(group.left(end))) {
            return true;
        }
    }
    return false;
}

struct MergeLine {
    QByteArray text;
    ZConfigFormat::Line::Kind kind;
    QString group;
    QString key;
    /** Index of the section (a header and the lines below it; 0 is the top). */
    int section;
    bool dropped;
};

struct Section {
    /** Null below a broken header. */
    QString group;
    int header = -1;
    bool deleted = false;
    bool hadEntries = false;
};
}

QByteArray ZConfigFormat::merge(const QByteArray &current, const Changes &changes, const QSet<QString> &deletedGroups)
{
    using Kind = Line::Kind;
    const QString defaultGroup = defaultGroupName();

    QVector<MergeLine> lines;
    QVector<Section> sections(1);
    sections[0].group = defaultGroup;
    // Where each changed key stands now, in file order.
    QHash<QString, QHash<QString, QVector<int>>> occurrences;
    parse(current, [&](const QByteArray &text, const Line &line) {
        if (line.kind == Kind::Header) {
            Section section;
            section.group = line.group;
            section.header = lines.size();
            section.deleted = !deletedGroups.isEmpty() && isInDeletedGroup(line.group, deletedGroups);
            sections.append(section);
        } else if (line.kind == Kind::Other && trimmed(text).startsWith('[')) {
            // A broken header: what stands below it belongs to no group, so
            // nothing may be added there (it would never be read again), and
            // it goes with no group that is deleted.
            Section section;
            section.header = lines.size();
            sections.append(section);
        }
        const int sectionIndex = sections.size() - 1;
        Section &section = sections[sectionIndex];
        bool dropped = false;
        if (section.deleted || (sectionIndex == 0 && deletedGroups.contains(defaultGroup))) {
            // The top of the file has no header; its comments usually speak
            // for the whole file and stay.
            dropped = sectionIndex > 0 || line.kind == Kind::Entry;
        }
        if (line.kind == Kind::Entry) {
            section.hadEntries = true;
            if (!dropped) {
                const auto group = changes.constFind(line.group);
                if (group != changes.constEnd() && group->contains(line.key)) {
                    occurrences[line.group][line.key].append(lines.size());
                }
            }
        }
        lines.append(MergeLine{QByteArray(text.constData(), text.size()), line.kind, line.group, line.key, sectionIndex, dropped});
    });

    QMap<QString, QVector<QByteArray>> pending;
    for (auto group = changes.constBegin(); group != changes.constEnd(); ++group) {
        const QHash<QString, QVector<int>> found = occurrences.value(group.key());
        for (auto change = group->constBegin(); change != group->constEnd(); ++change) {
            QByteArray text;
            if (change->kind == Change::Write) {
                text = escapeKey(change.key()) + '=' + change->value;
            } else if (change->kind == Change::Mask) {
                text = escapeKey(change.key()) + "[$d]";
            }
            const QVector<int> at = found.value(change.key());
            for (int i = 0; i < at.size(); ++i) {
                // Reading lets the last occurrence win; it takes the new text.
                if (i == at.size() - 1 && !text.isEmpty()) {
                    lines[at.at(i)].text = text;
                } else {
                    lines[at.at(i)].dropped = true;
                }
            }
            if (at.isEmpty() && !text.isEmpty()) {
                pending[group.key()].append(text);
            }
        }
    }

    const int sectionCount = sections.size();
    QVector<int> lastEntry(sectionCount, -1);
    QVector<bool> keepsText(sectionCount, false);
    for (int i = 0; i < lines.size(); ++i) {
        const MergeLine &line = lines.at(i);
        if (line.dropped) {
            continue;
        }
        if (line.kind == Kind::Entry) {
            lastEntry[line.section] = i;
        }
        if (line.kind != Kind::Header && line.kind != Kind::Blank) {
            keepsText[line.section] = true;
        }
    }

    // New keys go after the last entry of the group's last live section;
    // groups the file lacks are appended at its end.
    QHash<int, QVector<QByteArray>> insertAfter;
    QVector<QByteArray> insertAtTop;
    QVector<QPair<QString, QVector<QByteArray>>> newGroups;
    QVector<bool> getsEntries(sectionCount, false);
    QHash<QString, int> lastLiveSection;
    if (!pending.isEmpty()) {
        for (int s = 1; s < sectionCount; ++s) {
            if (!sections.at(s).deleted && !sections.at(s).group.isNull()) {
                lastLiveSection.insert(sections.at(s).group, s);
            }
        }
    }
    for (auto group = pending.constBegin(); group != pending.constEnd(); ++group) {
        const int section = group.key() == defaultGroup ? 0 : lastLiveSection.value(group.key(), -1);
        if (section < 0) {
            newGroups.append(qMakePair(group.key(), group.value()));
            continue;
        }
        getsEntries[section] = true;
        const int anchor = lastEntry.at(section) >= 0 ? lastEntry.at(section) : sections.at(section).header;
        if (anchor >= 0) {
            insertAfter[anchor] += group.value();
        } else {
            insertAtTop += group.value();
        }
    }

    // A group whose last entry went goes with its header, unless comments
    // or other text remain in it. The lines go in one pass: a file may hold
    // a great many sections.
    QVector<bool> emptied(sectionCount, false);
    bool anyEmptied = false;
    for (int s = 1; s < sectionCount; ++s) {
        if (sections.at(s).hadEntries && !keepsText.at(s) && !getsEntries.at(s)) {
            emptied[s] = true;
            anyEmptied = true;
        }
    }
    if (anyEmptied) {
        for (MergeLine &line : lines) {
            if (emptied.at(line.section)) {
                line.dropped = true;
            }
        }
    }

    QByteArray out;
    out.reserve(current.size() + 256);
    if (current.startsWith("\xEF\xBB\xBF")) {
        out += "\xEF\xBB\xBF";
    }
    const int bomSize = out.size();
    auto put = [&out](const QByteArray &text) {
        out += text;
        out += '\n';
    };
    bool topDone = insertAtTop.isEmpty();
    for (int i = 0; i < lines.size(); ++i) {
        const MergeLine &line = lines.at(i);
        if (!topDone && line.section > 0) {
            // Keys of the top group must stand before the first header.
            for (const QByteArray &text : qAsConst(insertAtTop)) {
                put(text);
            }
            put(QByteArray());
            topDone = true;
        }
        if (!line.dropped) {
            put(line.text);
        }
        const auto inserted = insertAfter.constFind(i);
        if (inserted != insertAfter.constEnd()) {
            for (const QByteArray &text : *inserted) {
                put(text);
            }
        }
    }
    if (!topDone) {
        for (const QByteArray &text : qAsConst(insertAtTop)) {
            put(text);
        }
    }
    for (const auto &group : qAsConst(newGroups)) {
        if (out.size() > bomSize && !out.endsWith("\n\n")) {
            put(QByteArray());
        }
        put(headerLine(group.first));
        for (const QByteArray &text : group.second) {
            put(text);
        }
    }
    // Removals may leave blank lines at the end.
    while (out.endsWith("\n\n")) {
        out.chop(1);
    }
    if (out.size() == bomSize + 1 && out.endsWith('\n')) {
        out.truncate(bomSize);
    }
    return out;
}
