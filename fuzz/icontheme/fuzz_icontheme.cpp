// An icon theme's "index.theme" as any installed theme may bring it: the
// reader keeps only folders it can use, each with sane sizes, and the size
// rules answer every size without overflowing.

#include "zicontheme_p.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const ZIconThemeIndex index = parseIconThemeIndex(input);
    for (const ZIconThemeDirectory &directory : index.directories) {
        if (directory.size <= 0 || directory.path.isEmpty() || directory.path.startsWith(QLatin1Char('/'))
            || directory.path.split(QLatin1Char('/')).contains(QStringLiteral("..")) || directory.minSize > directory.maxSize) {
            abort();
        }
        for (int wanted : {1, 16, 22, 48, 256, 8192}) {
            const bool matches = directory.matchesSize(wanted);
            const int distance = directory.sizeDistance(wanted);
            if (distance < 0 || (matches && directory.type != ZIconTheme::Threshold && distance != 0)) {
                abort();
            }
        }
    }
    return 0;
}
