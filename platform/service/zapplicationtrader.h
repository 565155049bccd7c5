#ifndef ZAPPLICATIONTRADER_H
#define ZAPPLICATIONTRADER_H

#include "brix5service_export.h"
#include "zservice.h"

#include <functional>

/**
 * Which applications handle a MIME type, in the user's order of
 * preference.
 *
 * For a type (or "x-scheme-handler/<scheme>") the order is: the
 * "Default Applications", then the "Added Associations" of the
 * "mimeapps.list" files ("<desktop>-mimeapps.list" first for each desktop
 * of XDG_CURRENT_DESKTOP) in the configuration folders and then in the
 * data folders' "applications" folders, the most important file first;
 * then the applications that list the type, by "X-Oprel-InitialPreference"
 * (highest first) and name. The same follows for each parent type of the
 * MIME database. "Removed Associations" take an application away in their
 * own file and every less important one, and from the applications that
 * list the type. A type the MIME database does not know matches by name.
 */
namespace ZApplicationTrader
{
/** Decides whether a service is kept; true keeps it. */
using FilterFunc = std::function<bool(const ZService::Ptr &)>;

/** All installed applications that @p filter keeps (all without one). */
BRIX5SERVICE_EXPORT ZService::List query(const FilterFunc &filter = FilterFunc());
/** The applications for @p mimeType in preference order, minus those @p filter rejects. */
BRIX5SERVICE_EXPORT ZService::List queryByMimeType(const QString &mimeType, const FilterFunc &filter = FilterFunc());
/** The first application for @p mimeType, or null when there is none. */
BRIX5SERVICE_EXPORT ZService::Ptr preferredService(const QString &mimeType);
}

#endif
