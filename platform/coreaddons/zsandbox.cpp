/*
 * Detects a sandbox from the SNAP variable, or else from a marker file.
 */
#include "zsandbox.h"

#include <QFileInfo>
#include <QString>

bool ZSandbox::isInside()
{
    return qEnvironmentVariableIsSet("SNAP") || QFileInfo::exists(QStringLiteral("/.flatpak-info"));
}
