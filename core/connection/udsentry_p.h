#ifndef VESK_UDSENTRY_P_H
#define VESK_UDSENTRY_P_H

#include "udsentry.h"

#include <QSharedData>
#include <QString>

#include <limits>
#include <vector>

namespace Vesk
{
class PayloadReader;
class PayloadWriter;

class UDSEntryPrivate : public QSharedData
{
public:
    struct Field {
        Field(uint index, const QString &value)
            : m_str(value)
            , m_index(index)
        {
        }
        Field(uint index, QString &&value)
            : m_str(std::move(value))
            , m_index(index)
        {
        }
        Field(uint index, long long value)
            : m_long(value)
            , m_index(index)
        {
        }

        QString m_str;
        long long m_long = std::numeric_limits<long long>::min();
        uint m_index = 0;
    };

    const Field *find(uint field) const
    {
        for (const Field &f : m_fields) {
            if (f.m_index == field) {
                return &f;
            }
        }
        return nullptr;
    }

    Field *find(uint field)
    {
        return const_cast<Field *>(static_cast<const UDSEntryPrivate *>(this)->find(field));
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
