// Metadata maps as a peer sends them (CMD_META_DATA, CMD_CONFIG,
// INF_META_DATA): through the worker protocol's reader and through
// QDataStream, which must agree. A map read whole comes back unchanged
// from its own encoding.

#include "metadata.h"
#include "workerprotocol_p.h"

#include <QByteArray>
#include <QDataStream>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    Vesk::MetaData fromPayload;
    const bool readable = Vesk::WorkerProtocol::unpackMetaData(bytes, fromPayload);

    Vesk::MetaData fromStream;
    QDataStream stream(bytes);
    stream >> fromStream;
    const bool streamReadable = stream.status() == QDataStream::Ok;

    if (!readable) {
        // The stream form accepts trailing bytes; the payload does not
        // have to. A failed read leaves nothing half filled.
        if (!fromPayload.isEmpty() || (!streamReadable && !fromStream.isEmpty())) {
            std::abort();
        }
        return 0;
    }
    if (!streamReadable || fromPayload != fromStream) {
        std::abort();
    }

    Vesk::MetaData again;
    if (!Vesk::WorkerProtocol::unpackMetaData(Vesk::WorkerProtocol::packMetaData(fromPayload), again) || again != fromPayload) {
        std::abort();
    }
    return 0;
}
