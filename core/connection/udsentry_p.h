#ifndef VESK_UDSENTRY_P_H
#define VESK_UDSENTRY_P_H

#include "udsentry.h"

#include <QSharedData>
#include <QString>

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace Vesk
{
class PayloadReader;
class PayloadWriter;

/**
 * The fields of an entry in one block: this header, the codes of the
 * fields, one bit per field telling a string from a number, then the
 * values at eight bytes each (a QString or a number), in insertion order.
 * A folder view keeps one entry per item; an entry of a listing, ten
 * fields or so, takes 120 bytes this way, where a header and a separate
 * array of padded fields took two blocks of 32 and 160.
 *
 * Codes of the usual form, a kind in bits 24 to 26 and a number below
 * 8192, are kept in 16 bits; a record holding any other code keeps all
 * its codes whole.
 *
 * A decoded entry of such codes is packed further, as it is mostly only
 * read from then on: two bits per field tell a string, a number of eight
 * bytes or one of four, and the values lie in two runs, the eight-byte
 * ones and then the four-byte ones, each in field order; a listed entry
 * of ten fields takes 92 bytes. A packed record is never written to:
 * writable() unpacks it into a copy first.
 *
 * Records are made by create() only; a record that must grow is replaced
 * by a larger one (see writable()).
 */
class UDSEntryPrivate : public QSharedData
{
public:
    enum class Growth { Exact, Double };

    static UDSEntryPrivate *create(uint capacity, bool wide = false);
    /** The record of entries that hold nothing; shared, never freed. */
    static UDSEntryPrivate *empty();
    /**
     * Makes @p d a record of its own with room for at least @p room
     * fields and returns it. A record that is shared is copied, one that
     * lacks room is moved into a larger one: of exactly @p room fields, or
     * of twice its old room when that is more and @p growth says so.
     */
    static UDSEntryPrivate *writable(QSharedDataPointer<UDSEntryPrivate> &d, uint room, Growth growth = Growth::Exact, bool wide = false);

    /** Whether @p field needs a record that keeps its codes whole. */
    static bool needsWide(uint field)
    {
        return (field & ~narrowBits) != 0;
    }
    bool isWide() const
    {
        return m_wide;
    }
    bool isPacked() const
    {
        return m_packed;
    }
    /**
     * A packed record of the fields of @p from, which it leaves empty, or
     * null when they do not pack (a code kept whole, too many fields).
     */
    static UDSEntryPrivate *packedFrom(UDSEntryPrivate &from);

    ~UDSEntryPrivate();
    UDSEntryPrivate(const UDSEntryPrivate &) = delete;
    UDSEntryPrivate &operator=(const UDSEntryPrivate &) = delete;

    static void *operator new(std::size_t, void *where) noexcept
    {
        return where;
    }
    static void operator delete(void *, void *) noexcept
    {
    }
    static void operator delete(void *block)
    {
        ::operator delete(block);
    }

    uint size() const
    {
        return m_size;
    }
    uint capacity() const
    {
        return m_capacity;
    }
    uint code(uint i) const
    {
        return m_wide ? wideCodes()[i] : widened(narrowCodes()[i]);
    }
    bool holdsString(uint i) const
    {
        if (m_packed) {
            return packedKind(i) == PackedString;
        }
        return (kindBits()[i >> 3] >> (i & 7)) & 1;
    }
    /** The string, or a null string for a number. */
    QString string(uint i) const
    {
        if (m_packed) {
            return packedKind(i) == PackedString ? *static_cast<const QString *>(packedBig(i)) : QString();
        }
        return holdsString(i) ? *stringAt(i) : QString();
    }
    /** The number; the lowest one for a string. */
    long long number(uint i) const
    {
        if (m_packed) {
            switch (packedKind(i)) {
            case PackedSmall:
                return packedSmall(i);
            case PackedNumber:
                return *static_cast<const long long *>(packedBig(i));
            default:
                return std::numeric_limits<long long>::min();
            }
        }
        return holdsString(i) ? std::numeric_limits<long long>::min() : *numberAt(i);
    }
    /** The position of the first field with the code, or -1. */
    int indexOf(uint field) const
    {
        if (m_wide) {
            const uint *c = wideCodes();
            for (uint i = 0; i < m_size; ++i) {
                if (c[i] == field) {
                    return int(i);
                }
            }
            return -1;
        }
        if (needsWide(field)) {
            return -1;
        }
        const quint16 wanted = narrowed(field);
        const quint16 *c = narrowCodes();
        for (uint i = 0; i < m_size; ++i) {
            if (c[i] == wanted) {
                return int(i);
            }
        }
        return -1;
    }

    void setString(uint i, const QString &value);
    void setNumber(uint i, long long value);
    /** Appends a field; the caller made room, in a wide record if the code needs one. */
    template<typename Value>
    void append(uint field, Value &&value)
    {
        const uint i = m_size;
        if (m_wide) {
            wideCodes()[i] = field;
        } else {
            Q_ASSERT(!needsWide(field));
            narrowCodes()[i] = narrowed(field);
        }
        construct(i, std::forward<Value>(value));
        ++m_size;
    }
    void clear();

    static void save(QDataStream &s, const UDSEntry &entry);
    static void load(QDataStream &s, UDSEntry &entry);
    // The same encoding straight in and out of a payload's bytes.
    static void save(PayloadWriter &s, const UDSEntry &entry);
    static void load(PayloadReader &s, UDSEntry &entry);
    static bool equal(const UDSEntry &entry, const UDSEntry &other);
    static void debug(QDebug &stream, const UDSEntry &entry);
    static QString nameOfField(uint field);

    /** A copy of @p other in a record of @p capacity fields, at least its size, wide when either asks. */
    static UDSEntryPrivate *copyOf(const UDSEntryPrivate &other, uint capacity, bool wide = false);

private:
    UDSEntryPrivate(uint capacity, bool wide, bool packed = false, quint16 bigCount = 0)
        : m_capacity(capacity)
        , m_wide(wide)
        , m_packed(packed)
        , m_bigCount(bigCount)
    {
    }

    // The kinds of a packed field.
    enum : uint { PackedSmall = 0, PackedNumber = 1, PackedString = 2 };
    static std::size_t packedBigOffset(uint size)
    {
        const std::size_t end = sizeof(UDSEntryPrivate) + sizeof(quint16) * size + (2 * std::size_t(size) + 7) / 8;
        return (end + alignof(long long) - 1) & ~(alignof(long long) - 1);
    }
    const unsigned char *packedKinds() const
    {
        return reinterpret_cast<const unsigned char *>(bytes() + sizeof(UDSEntryPrivate) + sizeof(quint16) * m_size);
    }
    uint packedKind(uint i) const
    {
        return (packedKinds()[i >> 2] >> ((i & 3) * 2)) & 3;
    }
    /** The place of field @p i among the fields of its run. */
    uint packedRank(uint i) const
    {
        const bool big = packedKind(i) != PackedSmall;
        uint rank = 0;
        for (uint j = 0; j < i; ++j) {
            rank += (packedKind(j) != PackedSmall) == big;
        }
        return rank;
    }
    const void *packedBig(uint i) const
    {
        return bytes() + packedBigOffset(m_size) + 8 * std::size_t(packedRank(i));
    }
    qint32 packedSmall(uint i) const
    {
        qint32 value;
        std::memcpy(&value, bytes() + packedBigOffset(m_size) + 8 * std::size_t(m_bigCount) + 4 * std::size_t(packedRank(i)), sizeof(value));
        return value;
    }

    static constexpr uint narrowBits = 0x07001FFF;
    static quint16 narrowed(uint field)
    {
        return quint16(((field >> 24) & 7) << 13 | (field & 0x1FFF));
    }
    static uint widened(quint16 code)
    {
        return uint(code >> 13) << 24 | (code & 0x1FFFu);
    }

    static std::size_t kindsOffset(uint capacity, bool wide)
    {
        return sizeof(UDSEntryPrivate) + (wide ? sizeof(uint) : sizeof(quint16)) * capacity;
    }
    static std::size_t valuesOffset(uint capacity, bool wide)
    {
        const std::size_t end = kindsOffset(capacity, wide) + (capacity + 7) / 8;
        return (end + alignof(long long) - 1) & ~(alignof(long long) - 1);
    }
    static std::size_t bytesFor(uint capacity, bool wide)
    {
        return valuesOffset(capacity, wide) + 8 * std::size_t(capacity);
    }

    char *bytes()
    {
        return reinterpret_cast<char *>(this);
    }
    const char *bytes() const
    {
        return reinterpret_cast<const char *>(this);
    }
    uint *wideCodes()
    {
        return reinterpret_cast<uint *>(bytes() + sizeof(UDSEntryPrivate));
    }
    const uint *wideCodes() const
    {
        return reinterpret_cast<const uint *>(bytes() + sizeof(UDSEntryPrivate));
    }
    quint16 *narrowCodes()
    {
        return reinterpret_cast<quint16 *>(bytes() + sizeof(UDSEntryPrivate));
    }
    const quint16 *narrowCodes() const
    {
        return reinterpret_cast<const quint16 *>(bytes() + sizeof(UDSEntryPrivate));
    }
    unsigned char *kindBits()
    {
        return reinterpret_cast<unsigned char *>(bytes() + kindsOffset(m_capacity, m_wide));
    }
    const unsigned char *kindBits() const
    {
        return reinterpret_cast<const unsigned char *>(bytes() + kindsOffset(m_capacity, m_wide));
    }
    void *slot(uint i)
    {
        return bytes() + valuesOffset(m_capacity, m_wide) + 8 * std::size_t(i);
    }
    const void *slot(uint i) const
    {
        return bytes() + valuesOffset(m_capacity, m_wide) + 8 * std::size_t(i);
    }
    QString *stringAt(uint i)
    {
        return std::launder(static_cast<QString *>(slot(i)));
    }
    const QString *stringAt(uint i) const
    {
        return std::launder(static_cast<const QString *>(slot(i)));
    }
    const long long *numberAt(uint i) const
    {
        return std::launder(static_cast<const long long *>(slot(i)));
    }
    void setKind(uint i, bool isString)
    {
        unsigned char &bits = kindBits()[i >> 3];
        const unsigned char bit = static_cast<unsigned char>(1u << (i & 7));
        bits = isString ? (bits | bit) : (bits & ~bit);
    }
    void construct(uint i, const QString &value)
    {
        new (slot(i)) QString(value);
        setKind(i, true);
    }
    void construct(uint i, QString &&value)
    {
        new (slot(i)) QString(std::move(value));
        setKind(i, true);
    }
    void construct(uint i, long long value)
    {
        new (slot(i)) long long(value);
        setKind(i, false);
    }
    /** Moves the fields of @p other here, leaving it empty; a QString may move as its bytes. */
    void takeFieldsOf(UDSEntryPrivate &other);

    template<typename Stream>
    static void saveTo(Stream &s, const UDSEntry &entry);
    template<typename Stream>
    static void loadFrom(Stream &s, UDSEntry &entry);

    uint m_size = 0;
    const uint m_capacity;
    const bool m_wide;
    const bool m_packed;
    const quint16 m_bigCount;
};
static_assert(sizeof(QString) == 8 && alignof(QString) <= 8, "a string value fits a field's eight bytes");
}

// A shared record detaches into a copy of its own size.
template<>
Vesk::UDSEntryPrivate *QSharedDataPointer<Vesk::UDSEntryPrivate>::clone();

#endif
