/*
 * Turns typed values into the encoded bytes that a ZConfig stores, and back, for one named group.
 * A group holds shared private data: the full group name, the configuration and a read-only mark,
 * while the entries stay in the configuration and are looked up on each call. Reads find the
 * entry, decode it, expand variables if the entry is marked for that, and parse the text, mostly
 * falling back to the caller's default. Writes encode the value and end in writeRaw(), which
 * refuses invalid and read-only groups. A nested group is a copy of its parent's data under a
 * longer name.
 */
#include "zconfiggroup.h"
#include "zconfiggroup_p.h"

#include "zconfig_p.h"
#include "zconfigcoredebug_p.h"
#include "zconfigformat_p.h"
#include "zsharedconfig.h"

#include <QDateTime>
#include <QLocale>
#include <QPoint>
#include <QSize>
#include <QUrl>

using namespace ZConfigFormat;

namespace
{
// Builds the full name under which the configuration files a nested group. An empty child means
// the parent itself. Children of the default group are top-level groups, so they get no prefix:
// "B" under the default group stays "B", while "B" under "A" becomes "A", the separator, then "B".
QString childName(const QString &parent, const QString &child)
{
    if (child.isEmpty()) {
        return parent;
    }
    if (parent == defaultGroupName()) {
        return child;
    }
    return parent + groupSeparator() + child;
}

// Decodes before expanding, so that the values put in for variables are not run through the escape
// decoding themselves.
QString entryString(const ZConfigEntry &entry)
{
    const QString value = decodeString(entry.value);
    return entry.expand ? expandVariables(value) : value;
}

// Splits the list first and expands each item afterwards. A variable whose value contains a comma
// therefore stays inside its item and does not add new ones.
QStringList entryList(const ZConfigEntry &entry)
{
    QStringList items = decodeList(entry.value);
    if (entry.expand) {
        for (QString &item : items) {
            item = expandVariables(item);
        }
    }
    return items;
}

// Converts the items in order and stops at the first that is not an int. On false, numbers holds a
// partial result that callers must drop: "3,x" leaves 3 and 0 in it. An empty list succeeds with
// no numbers, so callers that need a fixed count check the size themselves.
bool parseInts(const QStringList &items, QList<int> &numbers)
{
    numbers.clear();
    numbers.reserve(items.size());
    for (const QString &item : items) {
        bool ok = false;
        numbers.append(item.trimmed().toInt(&ok));
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Writes decimal numbers with a comma between them: {640, 480} gives "640,480". An empty buffer
// marks the first number, which works because each number adds at least one digit.
QByteArray joinInts(std::initializer_list<int> numbers)
{
    QByteArray out;
    for (int number : numbers) {
        if (!out.isEmpty()) {
            out += ',';
        }
        out += QByteArray::number(number);
    }
    return out;
}

// Uses the fewest digits that still read back as the same double, so 0.1 is stored as "0.1" and
// nothing is lost between writing and reading.
QByteArray encodeDouble(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

QStringList urlStrings(const QList<QUrl> &urls)
{
    QStringList strings;
    strings.reserve(urls.size());
    for (const QUrl &url : urls) {
        strings.append(url.toString());
    }
    return strings;
}
}

ZConfigGroup::ZConfigGroup() = default;

// The kind of master decides the kind of group: another group gives a nested one, a ZConfig a
// top-level one. If master is null, or is itself an invalid group, neither branch sets d and the
// new group is invalid.
ZConfigGroup::ZConfigGroup(ZConfigBase *master, const QString &group)
{
    if (auto *parent = dynamic_cast<ZConfigGroup *>(master)) {
        if (parent->d) {
            // Works on a fresh copy, because d is explicitly shared and renaming the parent's own
            // data would rename the parent and its copies too. The copy also passes the parent's
            // read-only mark on to the nested group.
            d = new ZConfigGroupPrivate(*parent->d);
            d->fullName = childName(parent->d->fullName, group);
        }
    } else if (auto *config = dynamic_cast<ZConfig *>(master)) {
        d = new ZConfigGroupPrivate;
        d->config = config;
        d->fullName = ZConfigPrivate::normalizedGroup(group);
        auto *shared = dynamic_cast<ZSharedConfig *>(config);
        // Takes a counted reference only if somebody already holds one. With a count of zero, for
        // example while the configuration is still being constructed, this group would become the
        // sole owner, and letting go of it would delete the object.
        if (shared && shared->ref.loadRelaxed() > 0) {
            d->shared = shared;
        }
    }
}

// Casts const away only to reuse the other constructor, then sets the mark that makes the writing
// and deleting methods refuse. The delegated constructor has just created d, so the mark does not
// reach the master group.
ZConfigGroup::ZConfigGroup(const ZConfigBase *master, const QString &group)
    : ZConfigGroup(const_cast<ZConfigBase *>(master), group)
{
    if (d) {
        d->readOnly = true;
    }
}

// Converts to a non-const base pointer and so yields a writable group. The caller's pointer
// already counts one reference, so the group adds its own and keeps the configuration alive. A
// null master gives an invalid group.
ZConfigGroup::ZConfigGroup(const QExplicitlySharedDataPointer<ZSharedConfig> &master, const QString &group)
    : ZConfigGroup(static_cast<ZConfigBase *>(master.data()), group)
{
}

ZConfigGroup::ZConfigGroup(const ZConfigGroup &other) = default;

// Copies share one private object and do not detach. That works because the methods here change
// its fields only on newly made data, as in the constructors and parent().
ZConfigGroup &ZConfigGroup::operator=(const ZConfigGroup &other) = default;

ZConfigGroup::~ZConfigGroup() = default;

// The constructors create d only together with a configuration, which is why the other methods
// test d alone before using d->config.
bool ZConfigGroup::isValid() const
{
    return d && d->config;
}

QString ZConfigGroup::name() const
{
    // Takes the part after the last separator; a top-level name has none and is returned whole.
    return d ? d->fullName.section(groupSeparator(), -1) : QString();
}

bool ZConfigGroup::exists() const
{
    return d && d->data()->hasGroup(d->fullName);
}

ZConfig *ZConfigGroup::config()
{
    return d ? d->config : nullptr;
}

const ZConfig *ZConfigGroup::config() const
{
    return d ? d->config : nullptr;
}

// Copies the data and cuts the name at its last separator, so the result keeps the configuration
// and the read-only mark. A name without a separator yields the default group, never an invalid
// one, so a loop that climbs through parents cannot wait for isValid() to turn false.
ZConfigGroup ZConfigGroup::parent() const
{
    ZConfigGroup group;
    if (d) {
        group.d = new ZConfigGroupPrivate(*d);
        const int separator = d->fullName.lastIndexOf(groupSeparator());
        group.d->fullName = separator < 0 ? defaultGroupName() : d->fullName.left(separator);
    }
    return group;
}

// Acts on the whole configuration, so pending changes of other groups are included. An invalid
// group reports false.
bool ZConfigGroup::sync()
{
    return d && d->config->sync();
}

void ZConfigGroup::markAsClean()
{
    if (d) {
        d->config->markAsClean();
    }
}

// A fixed answer that looks at neither the group nor the configuration. False does not promise
// that a write will take effect: an invalid or read-only group gives the same answer and still
// refuses writes.
bool ZConfigGroup::isImmutable() const
{
    return false;
}

QStringList ZConfigGroup::groupList() const
{
    return d ? d->data()->groupList(d->fullName) : QStringList();
}

// On an invalid or read-only group this does nothing and logs nothing, unlike writeRaw(), which
// warns. deleteEntry(), revertToDefault() and deleteGroupImpl() behave the same way.
void ZConfigGroup::deleteGroup(WriteConfigFlags flags)
{
    if (d && !d->readOnly) {
        d->data()->deleteGroup(d->fullName, flags);
    }
}

QStringList ZConfigGroup::keyList() const
{
    return d ? d->data()->keyList(d->fullName) : QStringList();
}

QMap<QString, QString> ZConfigGroup::entryMap() const
{
    return d ? d->data()->entryMap(d->fullName) : QMap<QString, QString>();
}

// Uses the same lookup as readEntry(), so true means that a read will find an entry. The read can
// still return the default if the stored text does not parse as the requested type.
bool ZConfigGroup::hasKey(const QString &key) const
{
    return d && d->data()->find(d->fullName, key);
}

bool ZConfigGroup::hasKey(const char *key) const
{
    return hasKey(QString::fromUtf8(key));
}

bool ZConfigGroup::isEntryImmutable(const QString &) const
{
    return false;
}

bool ZConfigGroup::isEntryImmutable(const char *) const
{
    return false;
}

void ZConfigGroup::deleteEntry(const QString &key, WriteConfigFlags flags)
{
    if (d && !d->readOnly) {
        d->data()->deleteEntry(d->fullName, key, flags);
    }
}

void ZConfigGroup::deleteEntry(const char *key, WriteConfigFlags flags)
{
    deleteEntry(QString::fromUtf8(key), flags);
}

void ZConfigGroup::revertToDefault(const QString &key, WriteConfigFlags flags)
{
    if (d && !d->readOnly) {
        d->data()->revertToDefault(d->fullName, key, flags);
    }
}

void ZConfigGroup::revertToDefault(const char *key, WriteConfigFlags flags)
{
    revertToDefault(QString::fromUtf8(key), flags);
}

// Looks in the stored groups directly, by exact group name and key, and not through find(),
// because it needs the entry's hasDefault mark and not its value. The const lookups leave the maps
// as they are, so asking about an unknown group does not create it.
bool ZConfigGroup::hasDefault(const QString &key) const
{
    if (!d) {
        return false;
    }
    const auto &groups = d->data()->groups;
    const auto entries = groups.constFind(d->fullName);
    if (entries == groups.constEnd()) {
        return false;
    }
    const auto it = entries->constFind(key);
    return it != entries->constEnd() && it->hasDefault;
}

bool ZConfigGroup::hasDefault(const char *key) const
{
    return hasDefault(QString::fromUtf8(key));
}

// ---- reading

#define ZCONFIGGROUP_FIND(key)                                                                                                                                 \
    const ZConfigEntry *entry = d ? d->data()->find(d->fullName, key) : nullptr;                                                                            \
    if (!entry) {                                                                                                                                              \
        return defaultValue;                                                                                                                                   \
    }

QString ZConfigGroup::readEntry(const QString &key, const QString &defaultValue) const
{
    // The macro declares entry and returns from the calling method with defaultValue when the
    // group is invalid or the key is not found. Each method that uses it must therefore have a
    // parameter of exactly that name, and the code after it may rely on entry being non-null.
    ZCONFIGGROUP_FIND(key)
    return entryString(*entry);
}

// A null default, which is what the declaration supplies when the argument is left out, becomes a
// null QString.
QString ZConfigGroup::readEntry(const QString &key, const char *defaultValue) const
{
    return readEntry(key, QString::fromUtf8(defaultValue));
}

QString ZConfigGroup::readEntry(const QString &key, QLatin1String defaultValue) const
{
    return readEntry(key, QString(defaultValue));
}

QString ZConfigGroup::readEntry(const char *key, const char *defaultValue) const
{
    return readEntry(QString::fromUtf8(key), QString::fromUtf8(defaultValue));
}

// Surrounding blanks are allowed, but the rest must be a whole number that fits an int: " 42 "
// reads as 42, while "3.5" and "4294967296" give the default. The other integer overloads follow
// the same pattern with their own ranges.
int ZConfigGroup::readEntry(const QString &key, int defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    bool ok = false;
    const int value = entryString(*entry).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

uint ZConfigGroup::readEntry(const QString &key, uint defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    bool ok = false;
    const uint value = entryString(*entry).trimmed().toUInt(&ok);
    return ok ? value : defaultValue;
}

qint64 ZConfigGroup::readEntry(const QString &key, qint64 defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    bool ok = false;
    const qint64 value = entryString(*entry).trimmed().toLongLong(&ok);
    return ok ? value : defaultValue;
}

quint64 ZConfigGroup::readEntry(const QString &key, quint64 defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    bool ok = false;
    const QString text = entryString(*entry).trimmed();
    // toULongLong takes "-1" for the largest value.
    const quint64 value = text.startsWith(QLatin1Char('-')) ? 0 : text.toULongLong(&ok);
    // For text with a leading "-" no conversion ran and ok is still false, so the placeholder 0 is
    // dropped and the default returned.
    return ok ? value : defaultValue;
}

// Letter case and surrounding blanks do not matter, but only the eight listed words count.
// Anything else, such as "2" or an empty value, gives the default and is not taken as true or
// false.
bool ZConfigGroup::readEntry(const QString &key, bool defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    const QString text = entryString(*entry).trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("on") || text == QLatin1String("yes") || text == QLatin1String("1")) {
        return true;
    }
    if (text == QLatin1String("false") || text == QLatin1String("off") || text == QLatin1String("no") || text == QLatin1String("0")) {
        return false;
    }
    return defaultValue;
}

double ZConfigGroup::readEntry(const QString &key, double defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    bool ok = false;
    const double value = entryString(*entry).trimmed().toDouble(&ok);
    return ok ? value : defaultValue;
}

QStringList ZConfigGroup::readEntry(const QString &key, const QStringList &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    return entryList(*entry);
}

// One bad item rejects the whole list: "1,2,x" returns the default and not the first two numbers.
QList<int> ZConfigGroup::readEntry(const QString &key, const QList<int> &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    QList<int> numbers;
    return parseInts(entryList(*entry), numbers) ? numbers : defaultValue;
}

// Items come back as strings, since the stored list carries no types: a number 5 written in a list
// reads as "5".
QVariantList ZConfigGroup::readEntry(const QString &key, const QVariantList &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    QVariantList values;
    const QStringList items = entryList(*entry);
    values.reserve(items.size());
    for (const QString &item : items) {
        values.append(item);
    }
    return values;
}

// Without expansion the bytes are only unescaped and never pass through a QString, so data that is
// not valid UTF-8 survives. Expansion works on text, so that branch has to go through a string and
// back.
QByteArray ZConfigGroup::readEntry(const QString &key, const QByteArray &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    return entry->expand ? entryString(*entry).toUtf8() : unescape(entry->value);
}

QUrl ZConfigGroup::readEntry(const QString &key, const QUrl &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    return QUrl(entryString(*entry));
}

QList<QUrl> ZConfigGroup::readEntry(const QString &key, const QList<QUrl> &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    QList<QUrl> urls;
    const QStringList items = entryList(*entry);
    urls.reserve(items.size());
    for (const QString &item : items) {
        urls.append(QUrl(item));
    }
    return urls;
}

// Tries ISO 8601 first and the list of numbers second. "2024,5,6,7,8,9" fails as ISO, splits into
// six integers and becomes 6 May 2024, 07:08:09. Any other count of fields, or a date that does
// not exist, such as month 13, ends in the default.
QDateTime ZConfigGroup::readEntry(const QString &key, const QDateTime &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    const QString text = entryString(*entry).trimmed();
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (value.isValid()) {
        return value;
    }
    // Also the field form "year,month,day,hour,minute,second".
    QList<int> fields;
    if (parseInts(decodeList(text.toUtf8()), fields) && fields.size() == 6) {
        value = QDateTime(QDate(fields.at(0), fields.at(1), fields.at(2)), QTime(fields.at(3), fields.at(4), fields.at(5)));
    }
    return value.isValid() ? value : defaultValue;
}

// Needs exactly two integers, so "640" and "640,480,1" both give the default. Negative numbers are
// accepted: "-1,-1" reads as the same value as QSize(). QPoint follows the same rule.
QSize ZConfigGroup::readEntry(const QString &key, const QSize &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    QList<int> numbers;
    if (!parseInts(entryList(*entry), numbers) || numbers.size() != 2) {
        return defaultValue;
    }
    return QSize(numbers.at(0), numbers.at(1));
}

QPoint ZConfigGroup::readEntry(const QString &key, const QPoint &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    QList<int> numbers;
    if (!parseInts(entryList(*entry), numbers) || numbers.size() != 2) {
        return defaultValue;
    }
    return QPoint(numbers.at(0), numbers.at(1));
}

// The type of the default selects the typed overload, so a value read through QVariant parses by
// the same rules as a direct read. The header's template for other, non-enum types also ends here.
// A missing key returns the default unchanged, before its type is looked at.
QVariant ZConfigGroup::readEntry(const QString &key, const QVariant &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    const int type = defaultValue.userType();
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::QString:
        return entryString(*entry);
    case QMetaType::QByteArray:
        return readEntry(key, defaultValue.toByteArray());
    case QMetaType::Int:
        return readEntry(key, defaultValue.toInt());
    case QMetaType::UInt:
        return readEntry(key, defaultValue.toUInt());
    case QMetaType::LongLong:
        return readEntry(key, defaultValue.toLongLong());
    case QMetaType::ULongLong:
        return readEntry(key, defaultValue.toULongLong());
    case QMetaType::Bool:
        return readEntry(key, defaultValue.toBool());
    case QMetaType::Double:
        return readEntry(key, defaultValue.toDouble());
    case QMetaType::QStringList:
        return readEntry(key, defaultValue.toStringList());
    case QMetaType::QVariantList:
        return readEntry(key, defaultValue.toList());
    case QMetaType::QUrl:
        return readEntry(key, defaultValue.toUrl());
    case QMetaType::QDateTime:
        return readEntry(key, defaultValue.toDateTime());
    case QMetaType::QSize:
        return readEntry(key, defaultValue.toSize());
    case QMetaType::QPoint:
        return readEntry(key, defaultValue.toPoint());
    default:
        break;
    }
    // These list types get their ids at run time, so they cannot be case labels in the switch
    // above.
    if (type == qMetaTypeId<QList<int>>()) {
        return QVariant::fromValue(readEntry(key, defaultValue.value<QList<int>>()));
    }
    if (type == qMetaTypeId<QList<QUrl>>()) {
        return QVariant::fromValue(readEntry(key, defaultValue.value<QList<QUrl>>()));
    }
    // Last resort for types without an overload: QVariant converts the stored text. With a float
    // default, "2.25" becomes a float 2.25. convert() changes value even when it fails, so the
    // default is returned in that case.
    QVariant value(entryString(*entry));
    return value.convert(type) ? value : defaultValue;
}

// Expands variables whether or not the entry is marked for it; this is the difference from the
// QString readEntry(), which honours the mark.
QString ZConfigGroup::readPathEntry(const QString &key, const QString &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    return expandVariables(decodeString(entry->value));
}

QString ZConfigGroup::readPathEntry(const char *key, const QString &defaultValue) const
{
    return readPathEntry(QString::fromUtf8(key), defaultValue);
}

QStringList ZConfigGroup::readPathEntry(const QString &key, const QStringList &defaultValue) const
{
    // The raw value is split before expansion, so a comma in a variable's value stays part of its
    // path.
    ZCONFIGGROUP_FIND(key)
    QStringList paths = decodeList(entry->value);
    for (QString &path : paths) {
        path = expandVariables(path);
    }
    return paths;
}

QStringList ZConfigGroup::readPathEntry(const char *key, const QStringList &defaultValue) const
{
    return readPathEntry(QString::fromUtf8(key), defaultValue);
}

// Unlike readPathEntry(), this expands only entries that are marked for it. The items are
// separated before that, so a ";" coming from a variable does not split an item.
QStringList ZConfigGroup::readXdgListEntry(const QString &key, const QStringList &defaultValue) const
{
    ZCONFIGGROUP_FIND(key)
    QStringList items = decodeXdgList(entry->value);
    if (entry->expand) {
        for (QString &item : items) {
            item = expandVariables(item);
        }
    }
    return items;
}

QStringList ZConfigGroup::readXdgListEntry(const char *key, const QStringList &defaultValue) const
{
    return readXdgListEntry(QString::fromUtf8(key), defaultValue);
}

#undef ZCONFIGGROUP_FIND

// ---- writing

namespace
{
// The common end of all writes. The bytes in raw go on as they are, so callers must have escaped
// or encoded them already. A refused write is only logged, and since nothing is returned the
// caller cannot tell that it was dropped.
void writeRaw(ZConfigGroupPrivate *d, const QString &key, const QByteArray &raw, ZConfigBase::WriteConfigFlags flags)
{
    if (!d) {
        qCWarning(BRIX_CONFIG_CORE_LOG) << "Writing" << key << "into an invalid configuration group";
        return;
    }
    if (d->readOnly) {
        qCWarning(BRIX_CONFIG_CORE_LOG) << "Writing" << key << "through a read-only configuration group" << d->fullName;
        return;
    }
    d->data()->write(d->fullName, key, raw, flags);
}
}

void ZConfigGroup::writeEntry(const QString &key, const QString &value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, escapeString(value), flags);
}

void ZConfigGroup::writeEntry(const QString &key, const char *value, WriteConfigFlags flags)
{
    writeEntry(key, QString::fromUtf8(value), flags);
}

void ZConfigGroup::writeEntry(const QString &key, QLatin1String value, WriteConfigFlags flags)
{
    writeEntry(key, QString(value), flags);
}

// Escapes the bytes directly, without decoding them as text, as the counterpart of the unescape()
// in the QByteArray read.
void ZConfigGroup::writeEntry(const QString &key, const QByteArray &value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, escapeBytes(value), flags);
}

// Decimal digits and a minus sign need no escaping, so numbers go straight to writeRaw().
void ZConfigGroup::writeEntry(const QString &key, int value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, QByteArray::number(value), flags);
}

void ZConfigGroup::writeEntry(const QString &key, uint value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, QByteArray::number(value), flags);
}

void ZConfigGroup::writeEntry(const QString &key, qint64 value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, QByteArray::number(value), flags);
}

void ZConfigGroup::writeEntry(const QString &key, quint64 value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, QByteArray::number(value), flags);
}

void ZConfigGroup::writeEntry(const QString &key, bool value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"), flags);
}

void ZConfigGroup::writeEntry(const QString &key, double value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, encodeDouble(value), flags);
}

void ZConfigGroup::writeEntry(const QString &key, const QStringList &value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, encodeList(value), flags);
}

// Turns the numbers into strings so that the list gets the same encoding that the reading side
// decodes before parseInts().
void ZConfigGroup::writeEntry(const QString &key, const QList<int> &value, WriteConfigFlags flags)
{
    QStringList items;
    items.reserve(value.size());
    for (int number : value) {
        items.append(QString::number(number));
    }
    writeRaw(d.data(), key, encodeList(items), flags);
}

void ZConfigGroup::writeEntry(const QString &key, const QVariantList &value, WriteConfigFlags flags)
{
    QStringList items;
    items.reserve(value.size());
    for (const QVariant &item : value) {
        items.append(item.toString());
    }
    writeRaw(d.data(), key, encodeList(items), flags);
}

void ZConfigGroup::writeEntry(const QString &key, const QUrl &value, WriteConfigFlags flags)
{
    writeEntry(key, value.toString(), flags);
}

void ZConfigGroup::writeEntry(const QString &key, const QList<QUrl> &value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, encodeList(urlStrings(value)), flags);
}

// Milliseconds are kept, as in "2024-05-06T07:08:09.250". An invalid date-time is stored as empty
// text, which reads back as the caller's default.
void ZConfigGroup::writeEntry(const QString &key, const QDateTime &value, WriteConfigFlags flags)
{
    writeEntry(key, value.toString(Qt::ISODateWithMs), flags);
}

// The comma has to remain a list separator, since the reading side splits the value into two
// items; a size of 640 by 480 is stored as "640,480".
void ZConfigGroup::writeEntry(const QString &key, const QSize &value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, joinInts({value.width(), value.height()}), flags);
}

void ZConfigGroup::writeEntry(const QString &key, const QPoint &value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, joinInts({value.x(), value.y()}), flags);
}

// Hands the value to the overload for its actual type, so the stored form is the same as for a
// direct write. QString has no case of its own and is written by the last line.
void ZConfigGroup::writeEntry(const QString &key, const QVariant &value, WriteConfigFlags flags)
{
    const int type = value.userType();
    switch (type) {
    case QMetaType::QByteArray:
        return writeEntry(key, value.toByteArray(), flags);
    case QMetaType::Int:
        return writeEntry(key, value.toInt(), flags);
    case QMetaType::UInt:
        return writeEntry(key, value.toUInt(), flags);
    case QMetaType::LongLong:
        return writeEntry(key, value.toLongLong(), flags);
    case QMetaType::ULongLong:
        return writeEntry(key, value.toULongLong(), flags);
    case QMetaType::Bool:
        return writeEntry(key, value.toBool(), flags);
    case QMetaType::Double:
        return writeEntry(key, value.toDouble(), flags);
    // Has no overload of its own, so it is widened first and the digits are those of the double:
    // 0.1f is stored as "0.10000000149011612", which still converts back to the same float.
    case QMetaType::Float:
        return writeEntry(key, double(value.toFloat()), flags);
    case QMetaType::QStringList:
        return writeEntry(key, value.toStringList(), flags);
    case QMetaType::QVariantList:
        return writeEntry(key, value.toList(), flags);
    case QMetaType::QUrl:
        return writeEntry(key, value.toUrl(), flags);
    case QMetaType::QDateTime:
        return writeEntry(key, value.toDateTime(), flags);
    case QMetaType::QSize:
        return writeEntry(key, value.toSize(), flags);
    case QMetaType::QPoint:
        return writeEntry(key, value.toPoint(), flags);
    default:
        break;
    }
    if (type == qMetaTypeId<QList<int>>()) {
        return writeEntry(key, value.value<QList<int>>(), flags);
    }
    if (type == qMetaTypeId<QList<QUrl>>()) {
        return writeEntry(key, value.value<QList<QUrl>>(), flags);
    }
    // A type without a text form is logged and skipped, leaving the old entry in place. An invalid
    // QVariant passes this test on purpose of the isValid() check and is written as an empty
    // string, so it does not delete the entry.
    if (value.isValid() && !value.canConvert<QString>()) {
        qCWarning(BRIX_CONFIG_CORE_LOG) << "Cannot store a value of type" << value.typeName() << "under" << key;
        return;
    }
    writeEntry(key, value.toString(), flags);
}

// Stores the path exactly as writeEntry() would, with any "$" untouched. The difference shows on
// reading, where readPathEntry() replaces the variables.
void ZConfigGroup::writePathEntry(const QString &key, const QString &path, WriteConfigFlags flags)
{
    writeEntry(key, path, flags);
}

void ZConfigGroup::writePathEntry(const char *key, const QString &path, WriteConfigFlags flags)
{
    writeEntry(QString::fromUtf8(key), path, flags);
}

void ZConfigGroup::writePathEntry(const QString &key, const QStringList &paths, WriteConfigFlags flags)
{
    writeEntry(key, paths, flags);
}

void ZConfigGroup::writePathEntry(const char *key, const QStringList &paths, WriteConfigFlags flags)
{
    writeEntry(QString::fromUtf8(key), paths, flags);
}

// Must be read back with readXdgListEntry(): this form separates items with ";", while the
// ordinary list reader splits at commas.
void ZConfigGroup::writeXdgListEntry(const QString &key, const QStringList &value, WriteConfigFlags flags)
{
    writeRaw(d.data(), key, encodeXdgList(value), flags);
}

void ZConfigGroup::writeXdgListEntry(const char *key, const QStringList &value, WriteConfigFlags flags)
{
    writeXdgListEntry(QString::fromUtf8(key), value, flags);
}

// ---- nested groups

bool ZConfigGroup::hasGroupImpl(const QString &group) const
{
    // An empty name asks about this group itself, because childName() then returns the parent's
    // name.
    return d && d->data()->hasGroup(childName(d->fullName, group));
}

// A non-const this selects the writable constructor, yet the result is still read-only if this
// group is, because the mark is copied along.
ZConfigGroup ZConfigGroup::groupImpl(const QString &group)
{
    return ZConfigGroup(this, group);
}

// Here this is const, so the read-only constructor is chosen and writes through the returned group
// are refused, even after it is copied into a non-const variable.
const ZConfigGroup ZConfigGroup::groupImpl(const QString &group) const
{
    return ZConfigGroup(this, group);
}

// With an empty name this deletes the current group and not a child, again because of childName().
void ZConfigGroup::deleteGroupImpl(const QString &group, WriteConfigFlags flags)
{
    if (d && !d->readOnly) {
        d->data()->deleteGroup(childName(d->fullName, group), flags);
    }
}

bool ZConfigGroup::isGroupImmutableImpl(const QString &) const
{
    return false;
}
