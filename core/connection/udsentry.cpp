/*
 * Keeps a file's attributes as a short list of coded string and number fields, and streams that
 * list in and out. UDSEntry holds only a shared pointer; the fields lie in a UDSEntryPrivate block
 * whose room is fixed when it is made. Before fields are edited in place, writable() provides a
 * plain block owned by that entry alone, copying, unpacking or enlarging as needed. Loading
 * collects fields in a block kept per thread, then moves them into a packed block or a plain one
 * of exact size. Moving fields sets the source's size to zero, so each string keeps one owner.
 */
#include "udsentry.h"
#include "udsentry_p.h"

#include "payloadstream_p.h"

#include "zuser.h"
#include "zusergroup.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>

#include <limits>
#include <type_traits>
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
    // Needed because 0 is a real id, that of root: without the flag, the first lookup for id 0
    // would match the initial value and return a null name.
    bool valid = false;
    QString name;
};

// The answer is remembered whatever it is, so a uid without a name is not looked up again either.
// A renamed account is noticed only after another uid has been asked for in this thread.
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

// Without a device the result is 0 with the end known, so a caller rejects any count above zero.
// On a sequential device the result covers only what has arrived so far, hence the end is reported
// as unknown.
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
// Far more positions than any worker fills.
constexpr qint32 MaxSharedPositions = 64;

// The reference is to the calling thread's own vector, so it needs no lock but must not be handed
// to another thread.
std::vector<QString> &loadedStrings()
{
    thread_local std::vector<QString> strings;
    return strings;
}
}

// Allocates header, codes, kind bits and values as one block and constructs only the header in it.
// The values stay raw memory until append() builds them, and the reference count starts at 0, so a
// QSharedDataPointer has to take the record over.
UDSEntryPrivate *UDSEntryPrivate::create(uint capacity, bool wide)
{
    void *block = ::operator new(bytesFor(capacity, wide));
    return new (block) UDSEntryPrivate(capacity, wide);
}

UDSEntryPrivate *UDSEntryPrivate::empty()
{
    // Held once more than its users, so that it is never freed; entries
    // made empty, and every entry a decoder is about to fill, start here
    // without a block of their own.
    static UDSEntryPrivate *const record = [] {
        UDSEntryPrivate *made = create(0);
        // With this extra reference an entry using the record sees a count of at least 2, so
        // writable() treats it as shared and copies it instead of writing to it.
        made->ref.ref();
        return made;
    }();
    return record;
}

// Only the strings among the first m_size fields are destroyed here, as the compiler knows nothing
// of values placed behind the header. A record whose fields were moved out has size 0 and so
// releases nothing.
UDSEntryPrivate::~UDSEntryPrivate()
{
    if (m_packed) {
        for (uint i = 0; i < m_size; ++i) {
            if (packedKind(i) == PackedString) {
                std::launder(static_cast<QString *>(const_cast<void *>(packedBig(i))))->~QString();
            }
        }
        return;
    }
    for (uint i = 0; i < m_size; ++i) {
        if (holdsString(i)) {
            stringAt(i)->~QString();
        }
    }
}

// Works in two passes: the first counts the eight-byte values, which fixes where the four-byte run
// begins, and the second writes kinds and values. Both refusals come before anything is allocated
// or moved, so after a null result the caller still has its fields.
UDSEntryPrivate *UDSEntryPrivate::packedFrom(UDSEntryPrivate &from)
{
    Q_ASSERT(!from.m_packed);
    const uint size = from.m_size;
    // The count of eight-byte values is kept in 16 bits, so a record of more than 65535 fields
    // cannot be described.
    if (from.m_wide || size > std::numeric_limits<quint16>::max()) {
        return nullptr;
    }
    const auto fitsSmall = [&from](uint i) {
        const long long value = *from.numberAt(i);
        return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
    };
    uint bigCount = 0;
    for (uint i = 0; i < size; ++i) {
        // The string test must come first: for a string, numberAt() would read the bytes of a
        // QString as a number.
        bigCount += from.holdsString(i) || !fitsSmall(i);
    }
    // For ten fields of which three are strings and the rest small numbers: 16 bytes of header, 20
    // of codes and 3 of kinds end at 39, rounded up to 40. The three strings reach 64, and seven
    // small numbers end the block at 92.
    const std::size_t bigOffset = packedBigOffset(size);
    const std::size_t smallOffset = bigOffset + 8 * std::size_t(bigCount);
    void *block = ::operator new(smallOffset + 4 * std::size_t(size - bigCount));
    auto *packed = new (block) UDSEntryPrivate(size, false, true, quint16(bigCount));
    char *bytes = packed->bytes();
    std::memcpy(bytes + sizeof(UDSEntryPrivate), from.narrowCodes(), sizeof(quint16) * size);
    unsigned char *kinds = reinterpret_cast<unsigned char *>(bytes + sizeof(UDSEntryPrivate) + sizeof(quint16) * size);
    // The kinds are combined with OR below, so the fresh, uninitialised bytes have to be zero
    // first.
    std::memset(kinds, 0, (2 * std::size_t(size) + 7) / 8);
    std::size_t big = bigOffset;
    std::size_t small = smallOffset;
    for (uint i = 0; i < size; ++i) {
        uint kind = PackedSmall;
        if (from.holdsString(i)) {
            kind = PackedString;
        } else if (!fitsSmall(i)) {
            kind = PackedNumber;
        }
        // Four fields share a byte, two bits each. Field 5 goes to byte 1, shifted by 2, so a
        // string there adds 2 << 2, which is 8.
        kinds[i >> 2] |= static_cast<unsigned char>(kind << ((i & 3) * 2));
        if (kind == PackedSmall) {
            const qint32 value = qint32(*from.numberAt(i));
            std::memcpy(bytes + small, &value, sizeof(value));
            small += sizeof(value);
        } else {
            // A QString may move as its bytes.
            std::memcpy(bytes + big, from.slot(i), 8);
            big += 8;
        }
    }
    // The packed accessors find the kinds and both runs from m_size, so they give right positions
    // only from here on; the loop above therefore keeps its own offsets.
    packed->m_size = size;
    // The strings now belong to the packed record. Were the size left as it was, both records
    // would destroy them.
    from.m_size = 0;
    return packed;
}

// Reads through accessors that understand both layouts and appends to a plain record, which is how
// a packed record gets unpacked. Strings are copied as QString objects, so they share their
// buffers with the original.
UDSEntryPrivate *UDSEntryPrivate::copyOf(const UDSEntryPrivate &other, uint capacity, bool wide)
{
    UDSEntryPrivate *copy = create(qMax(capacity, other.m_size), wide || other.m_wide);
    for (uint i = 0; i < other.m_size; ++i) {
        if (other.holdsString(i)) {
            copy->append(other.code(i), other.string(i));
        } else {
            copy->append(other.code(i), other.number(i));
        }
    }
    return copy;
}

// Codes, kind bits and values are copied separately because their offsets depend on each record's
// capacity and code width. Narrow codes can be widened on the way; the reverse is ruled out by the
// assertion, since a wide code may not fit 16 bits.
void UDSEntryPrivate::takeFieldsOf(UDSEntryPrivate &other)
{
    Q_ASSERT(m_size == 0 && m_capacity >= other.m_size && !m_packed && !other.m_packed);
    Q_ASSERT(m_wide || !other.m_wide);
    const uint count = other.m_size;
    if (m_wide == other.m_wide) {
        std::memcpy(bytes() + sizeof(UDSEntryPrivate), other.bytes() + sizeof(UDSEntryPrivate), (m_wide ? sizeof(uint) : sizeof(quint16)) * count);
    } else {
        for (uint i = 0; i < count; ++i) {
            wideCodes()[i] = other.code(i);
        }
    }
    std::memcpy(kindBits(), other.kindBits(), (count + 7) / 8);
    std::memcpy(slot(0), other.slot(0), 8 * std::size_t(count));
    m_size = count;
    // Gives up ownership of the strings just moved as bytes, so that destroying the old record
    // leaves them alone.
    other.m_size = 0;
}

UDSEntryPrivate *UDSEntryPrivate::writable(QSharedDataPointer<UDSEntryPrivate> &d, uint room, Growth growth, bool wide)
{
    // Read through constData(), because non-const access to the pointer would detach a shared
    // record by clone() before the wanted room is known.
    UDSEntryPrivate *old = const_cast<UDSEntryPrivate *>(d.constData());
    // A count of 1 means no other entry holds the record, so it may be changed or emptied.
    const bool own = old && old->ref.loadRelaxed() == 1;
    if (own && !old->m_packed && old->m_capacity >= room && (old->m_wide || !wide)) {
        return old;
    }
    if (!old) {
        d = create(room, wide);
        return const_cast<UDSEntryPrivate *>(d.constData());
    }
    if (!own || old->m_packed) {
        d = copyOf(*old, room, wide);
        return const_cast<UDSEntryPrivate *>(d.constData());
    }
    uint capacity = room;
    // With room for 4 and a fifth field wanted, Double gives 8 and Exact gives 5. The last
    // condition keeps the doubling from overflowing; beyond it the record grows just to the room
    // asked for.
    if (growth == Growth::Double && old->m_capacity < room && old->m_capacity <= std::numeric_limits<uint>::max() / 2) {
        capacity = qMax(capacity, qMax(4u, old->m_capacity * 2));
    }
    // A record that only turns wide keeps its room.
    capacity = qMax(capacity, old->m_capacity);
    UDSEntryPrivate *larger = create(capacity, wide || old->m_wide);
    larger->takeFieldsOf(*old);
    // Assigning drops the last reference to the old record and frees it, which is harmless to the
    // strings because takeFieldsOf() left it empty.
    d = larger;
    return larger;
}

// An existing string is assigned to, while a number's slot holds no QString yet and needs one
// constructed, which also flips its kind bit. Requires an unpacked record that is not shared, as
// writable() returns.
void UDSEntryPrivate::setString(uint i, const QString &value)
{
    if (holdsString(i)) {
        *stringAt(i) = value;
    } else {
        construct(i, value);
    }
}

void UDSEntryPrivate::setNumber(uint i, long long value)
{
    if (holdsString(i)) {
        // Writing the number straight over the string would lose its reference to the buffer and
        // leak it.
        stringAt(i)->~QString();
    }
    construct(i, value);
}

// Leaves the capacity as it is. Old kind bits may stay behind, because append() sets the bit of
// each field it constructs.
void UDSEntryPrivate::clear()
{
    for (uint i = 0; i < m_size; ++i) {
        if (holdsString(i)) {
            stringAt(i)->~QString();
        }
    }
    m_size = 0;
}

UDSEntry::UDSEntry()
    : d(UDSEntryPrivate::empty())
{
}

// Room for ten matches the ten fields added below, so the record never has to grow. Their codes
// all differ, which is what fastInsert() requires.
UDSEntry::UDSEntry(const struct stat &buff, const QString &name)
    : d(UDSEntryPrivate::create(10))
{
    fastInsert(UDS_NAME, name);
    fastInsert(UDS_SIZE, static_cast<long long>(buff.st_size));
    fastInsert(UDS_DEVICE_ID, static_cast<long long>(buff.st_dev));
    fastInsert(UDS_INODE, static_cast<long long>(buff.st_ino));
    // The mode is split in two: 0x81A4, a regular file with permissions 0644, gives 0x8000 here
    // and 0x1A4 for UDS_ACCESS.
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
    const int i = d->indexOf(field);
    return i >= 0 ? d->string(uint(i)) : QString();
}

long long UDSEntry::numberValue(uint field, long long defaultValue) const
{
    const int i = d->indexOf(field);
    return i >= 0 ? d->number(uint(i)) : defaultValue;
}

// A missing type field gives false. The mask is applied again, so a full mode stored in the field
// works as well: 0x41ED & 0xF000 is 0x4000, the directory type.
bool UDSEntry::isDir() const
{
    const int i = d->indexOf(UDS_FILE_TYPE);
    return i >= 0 && (d->number(uint(i)) & 0xF000) == 0x4000;
}

bool UDSEntry::isLink() const
{
    return !stringValue(UDS_LINK_DEST).isEmpty();
}

// Zero and negative sizes are ignored. A shared or packed record is replaced by a plain copy even
// if it has the room, so that the fields to come can be appended in place.
void UDSEntry::reserve(int size)
{
    if (size > 0) {
        UDSEntryPrivate::writable(d, uint(size));
    }
}

namespace
{
// Workers build entries field by field, so a full record doubles.
template<typename Value>
void appendField(QSharedDataPointer<UDSEntryPrivate> &d, uint field, Value &&value)
{
    // A null pointer counts as no fields; writable() then creates the record.
    const uint size = d.constData() ? d.constData()->size() : 0;
    // A default-made entry starts on the shared empty record, so its first field gets a copy with
    // room for 1; after that the room goes 4, 8, 16. Calling reserve() beforehand avoids these
    // steps.
    UDSEntryPrivate::writable(d, size + 1, UDSEntryPrivate::Growth::Double, UDSEntryPrivate::needsWide(field))->append(field, std::forward<Value>(value));
}

// A field that insert() did not find grows a full record by that field
// only: entries are mostly copied and then given one field more (a
// listing's display names), and doubling the room would leave most of
// every kept entry empty.
template<typename Value>
void setField(QSharedDataPointer<UDSEntryPrivate> &d, uint field, Value &&value)
{
    const int i = d.constData()->indexOf(field);
    if (i >= 0) {
        // Asking for the present capacity never enlarges the record, it only makes it private and
        // unpacked. The position found above stays valid because a copy keeps the order of the
        // fields.
        UDSEntryPrivate *own = UDSEntryPrivate::writable(d, d.constData()->capacity());
        // Decided at compile time, since setNumber() and setString() each accept only their own
        // type of value.
        if constexpr (std::is_same_v<std::decay_t<Value>, long long>) {
            own->setNumber(uint(i), value);
        } else {
            own->setString(uint(i), value);
        }
        return;
    }
    UDSEntryPrivate::writable(d, d.constData()->size() + 1, UDSEntryPrivate::Growth::Exact, UDSEntryPrivate::needsWide(field))->append(field, std::forward<Value>(value));
}
}

void UDSEntry::fastInsert(uint field, const QString &value)
{
    appendField(d, field, value);
}

void UDSEntry::fastInsert(uint field, QString &&value)
{
    // The named parameter is an lvalue, so without std::move the string would be copied rather
    // than moved into its slot.
    appendField(d, field, std::move(value));
}

void UDSEntry::fastInsert(uint field, long long value)
{
    appendField(d, field, value);
}

void UDSEntry::insert(uint field, const QString &value)
{
    setField(d, field, value);
}

void UDSEntry::insert(uint field, long long value)
{
    setField(d, field, value);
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
    return int(d->size());
}

bool UDSEntry::contains(uint field) const
{
    return d->indexOf(field) >= 0;
}

void UDSEntry::clear()
{
    const UDSEntryPrivate *record = d.constData();
    // Also leaves an entry on the shared empty record where it is, instead of allocating a block
    // for nothing.
    if (record->size() == 0) {
        return;
    }
    if (record->ref.loadRelaxed() != 1 || record->isPacked()) {
        // The copies keep the fields; this one keeps as much room.
        d = UDSEntryPrivate::create(record->capacity(), record->isWide());
        return;
    }
    // The record is private and unpacked at this point, so writable() returns it unchanged and its
    // fields are dropped in place.
    UDSEntryPrivate::writable(d, 0)->clear();
}

QList<uint> UDSEntry::listFields() const
{
    QList<uint> res;
    res.reserve(count());
    for (uint i = 0; i < d->size(); ++i) {
        res.append(d->code(i));
    }
    return res;
}

QVector<uint> UDSEntry::fields() const
{
    QVector<uint> res;
    res.reserve(count());
    for (uint i = 0; i < d->size(); ++i) {
        res.append(d->code(i));
    }
    return res;
}

// The type bits of the code, not the kind actually stored, decide what is written, so the reader
// always finds the value it expects. A string stored under a number code goes out as the lowest
// qint64, a number under a string code as a null string.
template<typename Stream>
void UDSEntryPrivate::saveTo(Stream &s, const UDSEntry &entry)
{
    const UDSEntryPrivate *record = entry.d.constData();
    s << qint32(record->size());
    for (uint i = 0; i < record->size(); ++i) {
        const uint code = record->code(i);
        s << quint32(code);
        if (code & UDSEntry::UDS_STRING) {
            s << record->string(i);
        } else if (code & UDSEntry::UDS_NUMBER) {
            s << qint64(record->number(i));
        }
    }
}

// The entry is set only after every field has been read, so any failure leaves it on the empty
// record. Strings are tested before numbers as in saveTo(), which keeps both sides in step for a
// code with both bits.
template<typename Stream>
void UDSEntryPrivate::loadFrom(Stream &s, UDSEntry &entry)
{
    // Copies that share the record keep their fields; the loaded fields go
    // into a record of this entry's own, without copying the old ones first.
    entry.d = empty();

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
    // With 40 bytes left at most 10 fields can follow, so a count of 1000 is rejected if the end
    // is known. Otherwise room for 10 is made and the record grows as fields arrive.
    const qint64 fieldsLeft = bytesLeftIn(s, &endKnown) / 4;
    if (count > fieldsLeft && endKnown) {
        s.setStatus(QDataStream::ReadCorruptData);
        return;
    }

    // The fields are read into a record this thread keeps for it, and then
    // go as they are into one block of the entry's exact size.
    thread_local QSharedDataPointer<UDSEntryPrivate> scratch;
    // A wide record never turns narrow again and packedFrom() refuses wide ones, so keeping it
    // would stop later entries of this thread from being packed.
    if (scratch.constData() && scratch.constData()->m_wide) {
        scratch = QSharedDataPointer<UDSEntryPrivate>();
    }
    UDSEntryPrivate *record = writable(scratch, uint(qMin<qint64>(count, fieldsLeft)));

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
            // Only the first positions are shared: an entry of a sender's
            // making with many fields must not leave them held for the
            // rest of the thread.
            if (i < MaxSharedPositions) {
                if (size_t(i) >= cache.size()) {
                    cache.resize(size_t(i) + 1);
                }
                QString &cached = cache[size_t(i)];
                // Null and empty compare equal, yet they are different values on the wire.
                if (str.isNull() != cached.isNull() || str != cached) {
                    // The differing string replaces the remembered one. Assigning it back below
                    // makes the field share the remembered buffer, and in the equal case frees the
                    // copy just read.
                    cached = std::move(str);
                }
                str = cached;
            }
            // Two reasons to replace the record: it is full, or this code does not fit 16 bits, as
            // with 0x01002000, whose number is 8192. The pointer must be taken anew because the
            // old block is gone afterwards.
            if (record->size() == record->capacity() || (!record->isWide() && needsWide(code))) {
                record = writable(scratch, record->size() + 1, Growth::Double, needsWide(code));
            }
            record->append(code, std::move(str));
        } else if (code & UDSEntry::UDS_NUMBER) {
            qint64 number = 0;
            s >> number;
            if (s.status() != QDataStream::Ok) {
                break;
            }
            if (record->size() == record->capacity() || (!record->isWide() && needsWide(code))) {
                record = writable(scratch, record->size() + 1, Growth::Double, needsWide(code));
            }
            record->append(code, static_cast<long long>(number));
        } else if (s.status() != QDataStream::Ok) {
            // A code with neither type bit has no value and is skipped. QDataStream yields 0 for a
            // code it could not read, so that failure ends up here too.
            break;
        }
    }
    if (s.status() == QDataStream::Ok && record->size() > 0) {
        if (UDSEntryPrivate *packed = packedFrom(*record)) {
            entry.d = packed;
        } else {
            // Wide codes or too many fields: the fields move into a plain block without spare
            // room.
            UDSEntryPrivate *exact = create(record->size(), record->m_wide);
            exact->takeFieldsOf(*record);
            entry.d = exact;
        }
    }
    // After a success the fields have moved out and nothing is left to destroy. After a failure
    // this releases the strings read so far, so the next entry starts from an empty record.
    record->clear();
    // One huge entry must not keep its room for the rest of the thread.
    if (record->capacity() > 1024) {
        scratch = QSharedDataPointer<UDSEntryPrivate>();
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

// Uses the same template as the QDataStream form, so a change to the field layout has to be made
// only once.
void UDSEntryPrivate::save(PayloadWriter &s, const UDSEntry &entry)
{
    saveTo(s, entry);
}

void UDSEntryPrivate::load(PayloadReader &s, UDSEntry &entry)
{
    loadFrom(s, entry);
}

// Entries sharing a record are equal without a look at the fields. Otherwise each code is searched
// in the other record, so the cost grows with the square of the field count, which is small for a
// usual entry.
bool UDSEntryPrivate::equal(const UDSEntry &entry, const UDSEntry &other)
{
    const UDSEntryPrivate *a = entry.d.constData();
    const UDSEntryPrivate *b = other.d.constData();
    if (a == b) {
        return true;
    }
    if (a->size() != b->size()) {
        return false;
    }
    for (uint i = 0; i < a->size(); ++i) {
        const uint code = a->code(i);
        // Looked up by code instead of using i, so that a repeated code is compared by its first
        // occurrence on both sides, the one that lookups see.
        const int left = a->indexOf(code);
        const int right = b->indexOf(code);
        if (right < 0) {
            return false;
        }
        if (code & UDSEntry::UDS_STRING) {
            if (a->string(uint(left)) != b->string(uint(right))) {
                return false;
            }
        } else if (a->number(uint(left)) != b->number(uint(right))) {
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
    // Codes without a case are printed in decimal with their type bits: 0x01000065 appears as
    // 16777317.
    return QStringLiteral("Unknown uds field %1").arg(field);
}

void UDSEntryPrivate::debug(QDebug &stream, const UDSEntry &entry)
{
    // Restores the caller's spacing and format settings on return, undoing the nospace() below.
    QDebugStateSaver saver(stream);
    stream.nospace() << '[';
    const UDSEntryPrivate *record = entry.d.constData();
    for (uint i = 0; i < record->size(); ++i) {
        const uint code = record->code(i);
        stream << ' ' << nameOfField(code) << '=';
        if (code & UDSEntry::UDS_STRING) {
            stream << record->string(i);
        } else if (code & UDSEntry::UDS_NUMBER) {
            stream << record->number(i);
        }
    }
    stream << " ]";
}

}

// QSharedDataPointer would otherwise detach with the copy constructor, which is deleted and could
// not reach the values behind the header. The copy is always unpacked, so it can be written to.
template<>
Vesk::UDSEntryPrivate *QSharedDataPointer<Vesk::UDSEntryPrivate>::clone()
{
    return Vesk::UDSEntryPrivate::copyOf(*d, d->size());
}

namespace Vesk
{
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
    // As with fields, the bytes left limit the believable count: 400 bytes hold at most 100
    // entries. Without a device this is 0, so any count but zero is rejected.
    const qint64 entriesLeft = device ? device->bytesAvailable() / 4 : 0;
    if (count > entriesLeft && (!device || !device->isSequential())) {
        s.setStatus(QDataStream::ReadCorruptData);
        return s;
    }
    // Only the room is limited here, also to what reserve() can take as an int. On a sequential
    // device the loop still reads the full count and the list grows as needed.
    list.reserve(int(qMin<qint64>(qMin<qint64>(count, entriesLeft), std::numeric_limits<int>::max())));
    for (quint32 i = 0; i < count; ++i) {
        UDSEntry entry;
        s >> entry;
        if (s.status() != QDataStream::Ok) {
            // Drops the entries read before the error too, so a caller never sees part of a
            // listing.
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
