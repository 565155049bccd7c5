/*
 * Translates cache-control words to enum values and back through one table, so both directions
 * agree. Parsing searches the table by word, while the reverse uses the enum value as index.
 */
#include "global.h"

#include "veskcoredebug.h"

namespace
{
struct CacheControlWord {
    Vesk::CacheControl value;
    const char *word;
};

// Indexed by the enum value.
const CacheControlWord cacheControlWords[] = {
    {Vesk::CC_CacheOnly, "CacheOnly"},
    {Vesk::CC_Cache, "Cache"},
    {Vesk::CC_Verify, "Verify"},
    {Vesk::CC_Refresh, "Refresh"},
    {Vesk::CC_Reload, "Reload"},
};
}

Vesk::CacheControl Vesk::parseCacheControl(const QString &cacheControl)
{
    for (const CacheControlWord &entry : cacheControlWords) {
        // The whole word must match: "RELOAD" gives CC_Reload, but "Reload" with a leading space
        // ends as CC_Verify.
        if (cacheControl.compare(QLatin1String(entry.word), Qt::CaseInsensitive) == 0) {
            return entry.value;
        }
    }
    qCDebug(VESK_CORE_LOG) << "unrecognized Cache control option:" << cacheControl;
    return CC_Verify;
}

QString Vesk::getCacheControlString(CacheControl cacheControl)
{
    const int index = static_cast<int>(cacheControl);
    // A number cast to the enum may lie outside the table; 5 is past the last entry and gives a
    // null string.
    if (index >= 0 && index < int(sizeof(cacheControlWords) / sizeof(cacheControlWords[0]))) {
        return QLatin1String(cacheControlWords[index].word);
    }
    qCDebug(VESK_CORE_LOG) << "unrecognized Cache control enum value:" << index;
    return QString();
}
