// The payload of a special command to the trash worker, as any client of
// the worker may send it: a sub-command number and, for a restore, the
// URL of the item. Whatever it holds, it reads as one of the known kinds,
// and a restore URL taken as naming something in the trash stays there.

#include "trashcommand.h"
#include "trashpath.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace
{
bool cleanComponents(const QString &path, bool mayBeEmpty)
{
    if (path.isEmpty()) {
        return mayBeEmpty;
    }
    const QStringList components = path.split(QLatin1Char('/'));
    for (const QString &component : components) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..") || component.contains(QChar(0))) {
            return false;
        }
    }
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char *>(data), int(size));
    const TrashCommand command = TrashCommand::decode(payload);
    switch (command.kind) {
    case TrashCommand::EmptyTrash:
        if (command.code != TrashCommand::EmptyCode) {
            std::abort();
        }
        break;
    case TrashCommand::Restore: {
        if (command.code != TrashCommand::RestoreCode) {
            std::abort();
        }
        const TrashPath path = TrashPath::fromUrl(command.url);
        if (path.isValid()) {
            if (!cleanComponents(path.item(), true) || path.item().contains(QLatin1Char('/')) || !cleanComponents(path.inner(), true)) {
                std::abort();
            }
            if (path.item().isEmpty() && !path.inner().isEmpty()) {
                std::abort();
            }
        }
        break;
    }
    case TrashCommand::Unknown:
        if (command.code == TrashCommand::EmptyCode || command.code == TrashCommand::RestoreCode) {
            std::abort();
        }
        break;
    case TrashCommand::Unreadable:
        break;
    }
    return 0;
}
