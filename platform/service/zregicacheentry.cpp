#include "zregicacheentry.h"

ZRegicacheEntry::ZRegicacheEntry() = default;

// QSharedData's copy starts with no references of its own.
ZRegicacheEntry::ZRegicacheEntry(const ZRegicacheEntry &other)
    : QSharedData(other)
{
}

ZRegicacheEntry::~ZRegicacheEntry() = default;
