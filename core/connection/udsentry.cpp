#include "udsentry.h"
#include "udsentry_p.h"

#include "payloadstream_p.h"

#include "zuser.h"
#include "zusergroup.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>

#include <limits>
#include <vector>

#include <sys/stat.h>

namespace Vesk
{
namespace
{
// A folder's files mostly share one owner and group, so one remembered
// answer per thread spares the account database a lookup per file.
template<typename Id>
struct LastName {
    Id id = 0;
    bool valid = false;
    QString name;
};

QString loginNameOf(uid_t uid)
{
    thread_local LastName<uid_t> last;
    if (!last.valid || last.id != uid) {
        last.id = uid;
        last.valid = true;
        last.name = ZUser(ZUserId(uid)).loginName();
    }
    return last.name;
}

QString groupNameOf(gid_t gid)
{
    thread_local LastName<gid_t> last;
    if (!last.valid || last.id != gid) {
        last.id = gid;
        last.valid = true;
        last.name = ZUserGroup(ZGroupId(gid)).name();
    }
    return last.name;
}

qint64 bytesLeftIn(const QDataStream &s, bool *endKnown)
{
    const QIODevice *device = s.device();
    *endKnown = !device || !device->isSequential();
    return device ? device->bytesAvailable() : 0;
}

qint64 bytesLeftIn(const PayloadReader &s, bool *endKnown)
{
    *endKnown = true;
    return s.bytesLeft();
}

// Element i holds the string last loaded at field position i in this
// thread, so that the user, group or MIME type repeated at one position
// across a listing share one buffer instead of one each.
std::vector<QString> &loadedStrings()
{
    thread_local std::vector<QString> strings;
    return strings;
}
}

UDSEntry::UDSEntry()
    : d(new UDSEntryPrivate)
{
}

UDSEntry::UDSEntry(const struct stat &buff, const QString &name)
    : d(new UDSEntryPrivate)
{
    d->m_fields.reserve(10);
    fastInsert(UDS_NAME, name);
    fastInsert(UDS_SIZE, static_cast<long long>(buff.st_size));
    fastInsert(UDS_DEVICE_ID, static_cast<long long>(buff.st_dev));
    fastInsert(UDS_INODE, static_cast<long long>(buff.st_ino));
    fastInsert(UDS_FILE_TYPE, static_cast<long long>(buff.st_mode & 0xF000));
    fastInsert(UDS_ACCESS, static_cast<long long>(buff.st_mode & 0xFFF));
    fastInsert(UDS_MODIFICATION_TIME, static_cast<long long>(buff.st_mtime));
    fastInsert(UDS_ACCESS_TIME, static_cast<long long>(buff.st_atime));
    fastInsert(UDS_USER, loginNameOf(buff.st_uid));
    fastInsert(UDS_GROUP, groupNameOf(buff.st_gid));
}

UDSEntry::UDSEntry(const UDSEntry &other) = default;
UDSEntry::UDSEntry(UDSEntry &&other) noexcept = default;
UDSEntry::~UDSEntry() = default;
UDSEntry &UDSEntry::operator=(const UDSEntry &other) = default;
UDSEntry &UDSEntry::operator=(UDSEntry &&other) noexcept = default;

QString UDSEntry::stringValue(uint field) const
{
    const UDSEntryPrivate::Field *f = d->find(field);
    return f ? f->string() : QString();
}

long long UDSEntry::numberValue(uint field, long long defaultValue) const
{
    const UDSEntryPrivate::Field *f = d->find(field);
    return f ? f->number() : defaultValue;
}

bool UDSEntry::isDir() const
{
    const UDSEntryPrivate::Field *f = d->find(UDS_FILE_TYPE);
    return f && (f->number() & 0xF000) == 0x4000;
}

bool UDSEntry::isLink() const
{
    return !stringValue(UDS_LINK_DEST).isEmpty();
}

void UDSEntry::reserve(int size)
{
    if (size > 0) {
        d->m_fields.reserve(size_t(size));
    }
}

void UDSEntry::fastInsert(uint field, const QString &value)
{
    d->m_fields.emplace_back(field, value);
}

void UDSEntry::fastInsert(uint field, QString &&value)
{
    d->m_fields.emplace_back(field, std::move(value));
}

void UDSEntry::fastInsert(uint field, long long value)
{
    d->m_fields.emplace_back(field, value);
}

void UDSEntry::insert(uint field, const QString &value)
{
    if (UDSEntryPrivate::Field *f = d->find(field)) {
        f->setString(value);
    } else {
        d->append(field, value);
    }
}

void UDSEntry::insert(uint field, long long value)
{
    if (UDSEntryPrivate::Field *f = d->find(field)) {
        f->setNumber(value);
    } else {
        d->append(field, value);
    }
}

void UDSEntry::replace(uint field, const QString &value)
{
    insert(field, value);
}

void UDSEntry::replace(uint field, long long value)
{
    insert(field, value);
}

int UDSEntry::count() const
{
    return int(d->m_fields.size());
}

bool UDSEntry::contains(uint field) const
{
    return d->find(field) != nullptr;
}

void UDSEntry::clear()
{
    d->m_fields.clear();
}

QList<uint> UDSEntry::listFields() const
{
    QList<uint> res;
    res.reserve(count());
    for (const UDSEntryPrivate::Field &f : d->m_fields) {
        res.append(f.index());
    }
    return res;
}

QVector<uint> UDSEntry::fields() const
{
    QVector<uint> res;
    res.reserve(count());
    for (const UDSEntryPrivate::Field &f : d->m_fields) {
        res.append(f.index());
    }
    return res;
}

template<typename Stream>
void UDSEntryPrivate::saveTo(Stream &s, const UDSEntry &entry)
{
    const std::vector<Field> &fields = entry.d->m_fields;
    s << qint32(fields.size());
    for (const Field &f : fields) {
        s << quint32(f.index());
        if (f.index() & UDSEntry::UDS_STRING) {
            s << f.string();
        } else if (f.index() & UDSEntry::UDS_NUMBER) {
            s << qint64(f.number());
        }
    }
}

template<typename Stream>
void UDSEntryPrivate::loadFrom(Stream &s, UDSEntry &entry)
{
    // Copies that share the record keep their fields; the loaded fields go
    // into a record of this entry's own, without copying the old ones first.
    if (!entry.d || entry.d.constData()->ref.loadRelaxed() != 1) {
        entry.d = new UDSEntryPrivate;
    }
    std::vector<Field> &fields = entry.d->m_fields;
    fields.clear();

    qint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok || count == 0) {
        return;
    }
    if (count < 0) {
        s.setStatus(QDataStream::ReadCorruptData);
        return;
    }

    // Every field takes at least its four-byte code, so the bytes left
    // bound what a sound count can be. A sequential device may still be
    // waiting for the rest, so only a device that knows its end can reject
    // the count up front; either way nothing is reserved beyond those bytes.
    bool endKnown = true;
    const qint64 fieldsLeft = bytesLeftIn(s, &endKnown) / 4;
    if (count > fieldsLeft && endKnown) {
        s.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    fields.reserve(size_t(qMin<qint64>(count, fieldsLeft)));

    std::vector<QString> &cache = loadedStrings();
    for (qint32 i = 0; i < count; ++i) {
        quint32 code = 0;
        s >> code;
        if (code & UDSEntry::UDS_STRING) {
            QString str;
            s >> str;
            if (s.status() != QDataStream::Ok) {
                break;
            }
            if (size_t(i) >= cache.size()) {
                cache.resize(size_t(i) + 1);
            }
            QString &cached = cache[size_t(i)];
            // Null and empty compare equal, yet they are different values on the wire.
            if (str.isNull() != cached.isNull() || str != cached) {
                cached = std::move(str);
            }
            fields.emplace_back(code, cached);
        } else if (code & UDSEntry::UDS_NUMBER) {
            qint64 number = 0;
            s >> number;
            if (s.status() != QDataStream::Ok) {
                break;
            }
            fields.emplace_back(code, static_cast<long long>(number));
        } else if (s.status() != QDataStream::Ok) {
            break;
        }
    }
    if (s.status() != QDataStream::Ok) {
        std::vector<Field>().swap(fields);
    }
}

void UDSEntryPrivate::save(QDataStream &s, const UDSEntry &entry)
{
    saveTo(s, entry);
}

void UDSEntryPrivate::load(QDataStream &s, UDSEntry &entry)
{
    loadFrom(s, entry);
}

void UDSEntryPrivate::save(PayloadWriter &s, const UDSEntry &entry)
{
    saveTo(s, entry);
}

void UDSEntryPrivate::load(PayloadReader &s, UDSEntry &entry)
{
    loadFrom(s, entry);
}

bool UDSEntryPrivate::equal(const UDSEntry &entry, const UDSEntry &other)
{
    const UDSEntryPrivate *a = entry.d.constData();
    const UDSEntryPrivate *b = other.d.constData();
    if (a == b) {
        return true;
    }
    if (a->m_fields.size() != b->m_fields.size()) {
        return false;
    }
    for (const Field &field : a->m_fields) {
        const Field *left = a->find(field.index());
        const Field *right = b->find(field.index());
        if (!right) {
            return false;
        }
        if (field.index() & UDSEntry::UDS_STRING) {
            if (left->string() != right->string()) {
                return false;
            }
        } else if (left->number() != right->number()) {
            return false;
        }
    }
    return true;
}

QString UDSEntryPrivate::nameOfField(uint field)
{
    switch (field) {
    case UDSEntry::UDS_SIZE:
        return QStringLiteral("UDS_SIZE");
    case UDSEntry::UDS_SIZE_LARGE:
        return QStringLiteral("UDS_SIZE_LARGE");
    case UDSEntry::UDS_USER:
        return QStringLiteral("UDS_USER");
    case UDSEntry::UDS_ICON_NAME:
        return QStringLiteral("UDS_ICON_NAME");
    case UDSEntry::UDS_GROUP:
        return QStringLiteral("UDS_GROUP");
    case UDSEntry::UDS_NAME:
        return QStringLiteral("UDS_NAME");
    case UDSEntry::UDS_LOCAL_PATH:
        return QStringLiteral("UDS_LOCAL_PATH");
    case UDSEntry::UDS_HIDDEN:
        return QStringLiteral("UDS_HIDDEN");
    case UDSEntry::UDS_ACCESS:
        return QStringLiteral("UDS_ACCESS");
    case UDSEntry::UDS_MODIFICATION_TIME:
        return QStringLiteral("UDS_MODIFICATION_TIME");
    case UDSEntry::UDS_ACCESS_TIME:
        return QStringLiteral("UDS_ACCESS_TIME");
    case UDSEntry::UDS_CREATION_TIME:
        return QStringLiteral("UDS_CREATION_TIME");
    case UDSEntry::UDS_FILE_TYPE:
        return QStringLiteral("UDS_FILE_TYPE");
    case UDSEntry::UDS_LINK_DEST:
        return QStringLiteral("UDS_LINK_DEST");
    case UDSEntry::UDS_URL:
        return QStringLiteral("UDS_URL");
    case UDSEntry::UDS_MIME_TYPE:
        return QStringLiteral("UDS_MIME_TYPE");
    case UDSEntry::UDS_GUESSED_MIME_TYPE:
        return QStringLiteral("UDS_GUESSED_MIME_TYPE");
    case UDSEntry::UDS_XML_PROPERTIES:
        return QStringLiteral("UDS_XML_PROPERTIES");
    case UDSEntry::UDS_EXTENDED_ACL:
        return QStringLiteral("UDS_EXTENDED_ACL");
    case UDSEntry::UDS_ACL_STRING:
        return QStringLiteral("UDS_ACL_STRING");
    case UDSEntry::UDS_DEFAULT_ACL_STRING:
        return QStringLiteral("UDS_DEFAULT_ACL_STRING");
    case UDSEntry::UDS_DISPLAY_NAME:
        return QStringLiteral("UDS_DISPLAY_NAME");
    case UDSEntry::UDS_TARGET_URL:
        return QStringLiteral("UDS_TARGET_URL");
    case UDSEntry::UDS_DISPLAY_TYPE:
        return QStringLiteral("UDS_DISPLAY_TYPE");
    case UDSEntry::UDS_ICON_OVERLAY_NAMES:
        return QStringLiteral("UDS_ICON_OVERLAY_NAMES");
    case UDSEntry::UDS_COMMENT:
        return QStringLiteral("UDS_COMMENT");
    case UDSEntry::UDS_DEVICE_ID:
        return QStringLiteral("UDS_DEVICE_ID");
    case UDSEntry::UDS_INODE:
        return QStringLiteral("UDS_INODE");
    case UDSEntry::UDS_EXTRA:
        return QStringLiteral("UDS_EXTRA");
    case UDSEntry::UDS_EXTRA_END:
        return QStringLiteral("UDS_EXTRA_END");
    }
    return QStringLiteral("Unknown uds field %1").arg(field);
}

void UDSEntryPrivate::debug(QDebug &stream, const UDSEntry &entry)
{
    QDebugStateSaver saver(stream);
    stream.nospace() << '[';
    for (const Field &f : entry.d->m_fields) {
        stream << ' ' << nameOfField(f.index()) << '=';
        if (f.index() & UDSEntry::UDS_STRING) {
            stream << f.string();
        } else if (f.index() & UDSEntry::UDS_NUMBER) {
            stream << f.number();
        }
    }
    stream << " ]";
}

bool operator==(const UDSEntry &entry, const UDSEntry &other)
{
    return UDSEntryPrivate::equal(entry, other);
}

bool operator!=(const UDSEntry &entry, const UDSEntry &other)
{
    return !UDSEntryPrivate::equal(entry, other);
}

QDataStream &operator<<(QDataStream &s, const UDSEntry &entry)
{
    UDSEntryPrivate::save(s, entry);
    return s;
}

QDataStream &operator>>(QDataStream &s, UDSEntry &entry)
{
    UDSEntryPrivate::load(s, entry);
    return s;
}

PayloadWriter &operator<<(PayloadWriter &s, const UDSEntry &entry)
{
    UDSEntryPrivate::save(s, entry);
    return s;
}

PayloadReader &operator>>(PayloadReader &s, UDSEntry &entry)
{
    UDSEntryPrivate::load(s, entry);
    return s;
}

QDataStream &operator<<(QDataStream &s, const UDSEntryList &list)
{
    s << quint32(list.size());
    for (const UDSEntry &entry : list) {
        s << entry;
    }
    return s;
}

QDataStream &operator>>(QDataStream &s, UDSEntryList &list)
{
    list.clear();
    quint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok) {
        return s;
    }
    // An entry takes at least its four-byte field count.
    const QIODevice *device = s.device();
    const qint64 entriesLeft = device ? device->bytesAvailable() / 4 : 0;
    if (count > entriesLeft && (!device || !device->isSequential())) {
        s.setStatus(QDataStream::ReadCorruptData);
        return s;
    }
    list.reserve(int(qMin<qint64>(qMin<qint64>(count, entriesLeft), std::numeric_limits<int>::max())));
    for (quint32 i = 0; i < count; ++i) {
        UDSEntry entry;
        s >> entry;
        if (s.status() != QDataStream::Ok) {
            list.clear();
            break;
        }
        list.append(std::move(entry));
    }
    return s;
}

QDebug operator<<(QDebug stream, const UDSEntry &entry)
{
    UDSEntryPrivate::debug(stream, entry);
    return stream;
}
}
