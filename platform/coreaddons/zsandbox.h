#ifndef ZSANDBOX_H
#define ZSANDBOX_H

#include "brix5coreaddons_export.h"

/**
 * Whether the process runs inside an application sandbox, where programs
 * outside it cannot be started directly and files are opened through the
 * platform's opener instead.
 */
namespace ZSandbox
{
/**
 * True when the sandbox marks its processes: the file "/.flatpak-info"
 * exists, or the environment variable SNAP is set. Read anew on every
 * call, so that a change of the environment counts at once.
 */
BRIX5COREADDONS_EXPORT bool isInside();
}

#endif
