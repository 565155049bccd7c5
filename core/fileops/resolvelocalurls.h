#ifndef VESK_RESOLVELOCALURLS_H
#define VESK_RESOLVELOCALURLS_H

#include "veskcore_export.h"

/**
 * Whether the file jobs ask a worker what a local file is. True at load,
 * and nothing in the library changes it.
 *
 * While true, a copy takes the local path that a worker gives for an item
 * as that item's local URL, and a delete job stats local sources through
 * the "file" worker. An application that knows its local files need no
 * worker may clear it: a delete job then classifies local sources by
 * reading the file system itself.
 */
extern VESKCORE_EXPORT bool vesk_resolve_local_urls;

#endif
