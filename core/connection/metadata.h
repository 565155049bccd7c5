#ifndef VESK_METADATA_H
#define VESK_METADATA_H

#include "veskcore_export.h"

#include <QMap>
#include <QMetaType>
#include <QString>

class QDataStream;

namespace Vesk
{
/**
 * Named text values passed between jobs and workers in both directions:
 * request options, settings, and results such as a content type.
 */
class VESKCORE_EXPORT MetaData : public QMap<QString, QString>
{
public:
    MetaData() = default;
    MetaData(const QMap<QString, QString> &metaData)
        : QMap<QString, QString>(metaData)
    {
    }
    MetaData(QMap<QString, QString> &&metaData)
        : QMap<QString, QString>(std::move(metaData))
    {
    }
    MetaData(std::initializer_list<std::pair<QString, QString>> list)
        : QMap<QString, QString>(list)
    {
    }

    /**
     * Merges @p metaData into this map: each of its entries replaces the
     * value of an equal key or is added.
     */
    MetaData &operator+=(const QMap<QString, QString> &metaData);
};

/**
 * Stream form: a quint32 count, then the (key, value) pairs in ascending
 * key order.
 */
VESKCORE_EXPORT QDataStream &operator<<(QDataStream &s, const MetaData &metaData);
/**
 * Reads the stream form. When the stream fails part-way the map is left
 * empty rather than holding the pairs read so far.
 */
VESKCORE_EXPORT QDataStream &operator>>(QDataStream &s, MetaData &metaData);
}

Q_DECLARE_METATYPE(Vesk::MetaData)

#endif
