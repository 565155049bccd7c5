#ifndef ZFILE_H
#define ZFILE_H

#include "veskwidgets_export.h"

#include <QFlags>
#include <QObject>

/** What a file chooser (a URL requester, a file dialog) lets the user pick. */
namespace ZFile
{
Q_NAMESPACE_EXPORT(VESKWIDGETS_EXPORT)

enum Mode {
    /** One file. */
    File = 1,
    /** A folder. */
    Directory = 2,
    /** Several files. */
    Files = 4,
    /** Only what exists already. */
    ExistingOnly = 8,
    /** Only local files. */
    LocalOnly = 16,
    ModeMax = 65536,
};
Q_DECLARE_FLAGS(Modes, Mode)
Q_FLAG_NS(Modes)
}

Q_DECLARE_OPERATORS_FOR_FLAGS(ZFile::Modes)

#endif
