#ifndef VESK_HOSTINFO_H
#define VESK_HOSTINFO_H

#include "veskcore_export.h"

#include <QHostInfo>

class QObject;
class QString;

namespace Vesk
{
/**
 * Host name resolution with a process-wide cache of recent answers.
 *
 * Successful answers are kept for the time to live (300 seconds unless
 * changed) and dropped as soon as the system resolver configuration
 * changes; failures are never kept. Every function may be called from
 * any thread. Asynchronous answers reach a receiver through the event
 * loop of its thread; resolutions are relayed by the application's.
 */
namespace HostInfo
{
/**
 * Resolves @p hostName and delivers the answer to @p member of
 * @p receiver, a slot signature as the SLOT macro writes it that takes
 * a QHostInfo. A fresh cached answer is delivered before this returns
 * (queued when the receiver lives on another thread); concurrent lookups
 * of one name share one resolution.
 */
VESKCORE_EXPORT void lookupHost(const QString &hostName, QObject *receiver, const char *member);

/** Resolves @p hostName into the cache only, without delivering it. */
VESKCORE_EXPORT void prefetchHost(const QString &hostName);

/**
 * Resolves @p hostName, blocking the caller for at most @p timeout
 * milliseconds. A numeric address is answered at once. On time-out the
 * answer has the error QHostInfo::HostNotFound and no addresses.
 */
VESKCORE_EXPORT QHostInfo lookupHost(const QString &hostName, unsigned long timeout);

/**
 * The fresh cached answer for @p hostName, or an answer with the error
 * QHostInfo::HostNotFound and no addresses. Never resolves.
 */
VESKCORE_EXPORT QHostInfo lookupCachedHostInfoFor(const QString &hostName);

/** Stores a successful answer under its own host name; others are ignored. */
VESKCORE_EXPORT void cacheLookup(const QHostInfo &info);

/** Sets the number of answers kept, dropping the least recently used. */
VESKCORE_EXPORT void setCacheSize(int size);

/** Sets the time to live of cached answers, in seconds. */
VESKCORE_EXPORT void setTTL(int ttl);
}
}

#endif
