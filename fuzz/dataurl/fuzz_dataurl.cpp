// A "data" URL as a page or a document may hold one: the input is what
// follows "data:". Taken apart, decoded, and served as a get and a MIME
// type request by the in-process worker.

#include "dataprotocol_p.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = QByteArray("data:") + QByteArray(reinterpret_cast<const char *>(data), int(size));
    for (const QUrl &url : {QUrl::fromEncoded(text), QUrl(QString::fromUtf8(text))}) {
        const Vesk::DataProtocol::DataUrl parsed = Vesk::DataProtocol::parse(url);
        if (parsed.mimeType.isEmpty()) {
            std::abort();
        }
        (void)parsed.dataPart();
        (void)Vesk::DataProtocol::decodedData(parsed);
        (void)Vesk::DataProtocol::parse(url, true);

        Vesk::DataProtocol worker;
        worker.get(url);
        worker.mimetype(url);
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
