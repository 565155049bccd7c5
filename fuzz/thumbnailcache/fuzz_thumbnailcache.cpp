// A file of the shared thumbnail cache, which any program of the user may
// have written: the lookup reads it as PNG and checks its text keys
// against what the preview job expects. The input is the PNG file; the
// expectation is fixed to the values of the seed files, so that inputs
// the fuzzer derives from them reach the key checks and the decode.
// Whatever the file holds, the lookup gives a picture or a miss.

#include "thumbnailcache_p.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), int(size));

    Vesk::ThumbnailCache::Expectation expected;
    expected.uri = "file:///tmp/photo.png";
    expected.modificationTime = 1700000000;
    expected.size = 1234;
    expected.thumbnailerVersion = QStringLiteral("3");
    const QImage image = Vesk::ThumbnailCache::loadData(file, expected);
    if (!image.isNull()) {
        if (qint64(image.width()) * image.height() > Vesk::ThumbnailCache::MaximumPixels
            || image.text(QStringLiteral("Thumb::URI")).toUtf8() != expected.uri) {
            std::abort();
        }
    }

    // The version test on the file's own bytes as a "Software" text.
    Vesk::ThumbnailCache::isOutdated(QString::fromUtf8(file.left(256)), QStringLiteral("4"));
    return 0;
}
