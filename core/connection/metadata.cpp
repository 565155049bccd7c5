#include "metadata.h"

#include "payloadstream_p.h"

#include <QDataStream>

namespace Vesk
{
MetaData &MetaData::operator+=(const QMap<QString, QString> &metaData)
{
    for (auto it = metaData.cbegin(), end = metaData.cend(); it != end; ++it) {
        insert(it.key(), it.value());
    }
    return *this;
}

namespace
{
template<typename Stream>
void writeMetaData(Stream &s, const MetaData &metaData)
{
    s << quint32(metaData.size());
    for (auto it = metaData.cbegin(), end = metaData.cend(); it != end; ++it) {
        s << it.key() << it.value();
    }
}

template<typename Stream>
void readMetaData(Stream &s, MetaData &metaData)
{
    metaData.clear();
    quint32 count = 0;
    s >> count;
    // Every pair consumes at least eight bytes or fails, so a count that
    // the data cannot back ends the loop at the first missing pair.
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        QString key;
        QString value;
        s >> key >> value;
        if (s.status() != QDataStream::Ok) {
            break;
        }
        // A repeated key from a faulty sender keeps its last value, as a
        // map can hold only one.
        metaData.insert(key, value);
    }
    if (s.status() != QDataStream::Ok) {
        metaData.clear();
    }
}
}

QDataStream &operator<<(QDataStream &s, const MetaData &metaData)
{
    writeMetaData(s, metaData);
    return s;
}

QDataStream &operator>>(QDataStream &s, MetaData &metaData)
{
    readMetaData(s, metaData);
    return s;
}

PayloadWriter &operator<<(PayloadWriter &s, const MetaData &metaData)
{
    writeMetaData(s, metaData);
    return s;
}

PayloadReader &operator>>(PayloadReader &s, MetaData &metaData)
{
    readMetaData(s, metaData);
    return s;
}
}
