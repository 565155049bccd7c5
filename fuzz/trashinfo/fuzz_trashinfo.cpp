// A ".trashinfo" file as the trash worker finds it beside a trashed item:
// written by this worker, by another program, or damaged. Whatever it
// holds, reading it ends, a path it calls restorable is a clean absolute
// one, and what it read is written back so that it reads the same.

#include "trashinfo.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray contents(reinterpret_cast<const char *>(data), int(size));
    const TrashInfo info = TrashInfo::parse(contents);

    const QByteArray path = info.originalPath();
    if (info.hasValidPath()) {
        if (!path.startsWith('/') || path.contains('\0') || path.contains("/../") || path.endsWith("/..") || path.contains("/./") || path.contains("//")) {
            std::abort();
        }
    }

    const TrashInfo again = TrashInfo::parse(TrashInfo(path, info.deletionDate()).toBytes());
    if (again.originalPath() != path || again.hasValidPath() != info.hasValidPath()) {
        std::abort();
    }
    if (info.deletionDate().isValid() && again.deletionDate() != info.deletionDate()) {
        std::abort();
    }
    return 0;
}
