#ifndef ZWINDOWSYSTEM_P_H
#define ZWINDOWSYSTEM_P_H

#include "brix5windowsystem_export.h"

#include <QString>

/**
 * For tests: plays a Wayland session, with a chosen last input serial and
 * the tokens the compositor would hand out for given serials.
 */
namespace ZWindowSystemTesting
{
BRIX5WINDOWSYSTEM_TESTS_EXPORT void setWayland(bool wayland);
BRIX5WINDOWSYSTEM_TESTS_EXPORT void setLastInputSerial(quint32 serial);
BRIX5WINDOWSYSTEM_TESTS_EXPORT void setToken(quint32 serial, const QString &token);
// Back to the real window system.
BRIX5WINDOWSYSTEM_TESTS_EXPORT void reset();
}

#endif
