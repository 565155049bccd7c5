// Entries as a worker sends them: one entry (MSG_STAT_ENTRY), entries back
// to back (MSG_LIST_ENTRIES), and the QDataStream form of an entry list.
// What reads whole comes back unchanged from its own encoding.

#include "udsentry.h"
#include "workerprotocol_p.h"

#include <QByteArray>
#include <QDataStream>
#include <QVector>

#include <cstdint>
#include <cstdlib>

namespace
{
// Touches every field, so that a value built wrongly shows up here.
void walk(const Vesk::UDSEntry &entry)
{
    const QVector<uint> fields = entry.fields();
    if (fields.size() != entry.count()) {
        std::abort();
    }
    for (uint field : fields) {
        if (!entry.contains(field)) {
            std::abort();
        }
        if (field & Vesk::UDSEntry::UDS_STRING) {
            (void)entry.stringValue(field).size();
        } else {
            (void)entry.numberValue(field);
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    Vesk::UDSEntry entry;
    if (Vesk::WorkerProtocol::unpackEntry(bytes, entry)) {
        walk(entry);
        Vesk::UDSEntry again;
        if (!Vesk::WorkerProtocol::unpackEntry(Vesk::WorkerProtocol::packEntry(entry), again) || !(again == entry)) {
            std::abort();
        }
    }

    Vesk::UDSEntryList entries;
    if (Vesk::WorkerProtocol::unpackEntries(bytes, entries)) {
        for (const Vesk::UDSEntry &listed : std::as_const(entries)) {
            walk(listed);
        }
        Vesk::UDSEntryList again;
        if (!Vesk::WorkerProtocol::unpackEntries(Vesk::WorkerProtocol::packEntries(entries), again) || again.size() != entries.size()) {
            std::abort();
        }
        for (int i = 0; i < entries.size(); ++i) {
            if (!(again.at(i) == entries.at(i))) {
                std::abort();
            }
        }
    } else if (!entries.isEmpty()) {
        std::abort();
    }

    Vesk::UDSEntryList streamed;
    QDataStream stream(bytes);
    stream >> streamed;
    if (stream.status() != QDataStream::Ok && !streamed.isEmpty()) {
        std::abort();
    }
    for (const Vesk::UDSEntry &listed : std::as_const(streamed)) {
        walk(listed);
    }
    return 0;
}
