#ifndef VESK_UDSENTRY_P_H
#define VESK_UDSENTRY_P_H

#include "udsentry.h"

#include <QSharedData>
#include <QString>

#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace Vesk
{
class PayloadReader;
class PayloadWriter;

class UDSEntryPrivate : public QSharedData
{
public:
    // One field in 16 bytes: its code, which of the two values it holds,
    // and the value. An entry of a listing holds ten of them or so, and a
    // folder view keeps one entry per item.
    class Field
    {
    public:
        Field(uint index, const QString &value)
            : m_index(index)
            , m_isString(true)
        {
            new (&m_str) QString(value);
        }
        Field(uint index, QString &&value)
            : m_index(index)
            , m_isString(true)
        {
            new (&m_str) QString(std::move(value));
        }
        Field(uint index, long long value)
            : m_index(index)
            , m_isString(false)
        {
            m_long = value;
        }
        Field(const Field &other)
            : m_index(other.m_index)
            , m_isString(other.m_isString)
        {
            if (m_isString) {
                new (&m_str) QString(other.m_str);
            } else {
                m_long = other.m_long;
            }
        }
        Field(Field &&other) noexcept
            : m_index(other.m_index)
            , m_isString(other.m_isString)
        {
            if (m_isString) {
                new (&m_str) QString(std::move(other.m_str));
            } else {
                m_long = other.m_long;
            }
        }
        Field &operator=(const Field &other)
        {
            if (this != &other) {
                Field copy(other);
                swap(copy);
            }
            return *this;
        }
        Field &operator=(Field &&other) noexcept
        {
            swap(other);
            return *this;
        }
        ~Field()
        {
            if (m_isString) {
                m_str.~QString();
            }
        }

        void swap(Field &other) noexcept
        {
            // A QString is relocatable: its bytes may move as they are.
            alignas(Field) unsigned char bytes[sizeof(Field)];
            std::memcpy(bytes, static_cast<void *>(this), sizeof(Field));
            std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(Field));
            std::memcpy(static_cast<void *>(&other), bytes, sizeof(Field));
        }

        uint index() const
        {
            return m_index;
        }
        /** The string, or a null string for a number. */
        QString string() const
        {
            return m_isString ? m_str : QString();
        }
        /** The number; the lowest one for a string. */
        long long number() const
        {
            return m_isString ? std::numeric_limits<long long>::min() : m_long;
        }
        void setString(const QString &value)
        {
            if (m_isString) {
                m_str = value;
            } else {
                new (&m_str) QString(value);
                m_isString = true;
            }
        }
        void setNumber(long long value)
        {
            if (m_isString) {
                m_str.~QString();
                m_isString = false;
            }
            m_long = value;
        }

    private:
        uint m_index;
        bool m_isString;
        union {
            QString m_str;
            long long m_long;
        };
    };
    static_assert(sizeof(Field) == 16, "a field is its code and one value");

    const Field *find(uint field) const
    {
        for (const Field &f : m_fields) {
            if (f.index() == field) {
                return &f;
            }
        }
        return nullptr;
    }

    Field *find(uint field)
    {
        return const_cast<Field *>(static_cast<const UDSEntryPrivate *>(this)->find(field));
    }

    /**
     * Adds a field that insert() did not find. A full record grows by
     * that one field only: entries are mostly copied and then given one
     * field more (a listing's display names), and doubling the room would
     * leave most of every kept entry empty.
     */
    template<typename Value>
    void append(uint field, Value &&value)
    {
        if (m_fields.size() == m_fields.capacity()) {
            m_fields.reserve(m_fields.size() + 1);
        }
        m_fields.emplace_back(field, std::forward<Value>(value));
    }

    static void save(QDataStream &s, const UDSEntry &entry);
    static void load(QDataStream &s, UDSEntry &entry);
    // The same encoding straight in and out of a payload's bytes.
    static void save(PayloadWriter &s, const UDSEntry &entry);
    static void load(PayloadReader &s, UDSEntry &entry);
    static bool equal(const UDSEntry &entry, const UDSEntry &other);
    static void debug(QDebug &stream, const UDSEntry &entry);
    static QString nameOfField(uint field);

    std::vector<Field> m_fields;

private:
    template<typename Stream>
    static void saveTo(Stream &s, const UDSEntry &entry);
    template<typename Stream>
    static void loadFrom(Stream &s, UDSEntry &entry);
};
}

#endif
