// A stand-in for the "thumbnail" worker in the preview job suites. The
// file a request names is a small script (JSON) that says what to answer:
//     { "blocks": [ { "image": [300, 200] }, { "empty": true }, { "hex": "00ff" } ],
//       "wraparound": "3.5", "handlesSequences": true, "waitForKillMs": 5000,
//       "error": 128, "text": "..." }
// "image" sends a serialized QImage of that size (with "encoded": true a
// PNG file instead). Every request is appended as one JSON line (the path
// and the metadata) to the file that VESKTEST_THUMBNAIL_LOG names.

#include "workerbase.h"
#include "workerfactory.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <memory>

// Keeps no state between requests: each get() reads its script afresh, so a test changes the
// answer by rewriting the file.
class FakeThumbnailWorker : public Vesk::WorkerBase
{
public:
    FakeThumbnailWorker(const QByteArray &poolSocket, const QByteArray &appSocket)
        : WorkerBase(QByteArrayLiteral("thumbnail"), poolSocket, appSocket)
    {
    }

    Vesk::WorkerResult get(const QUrl &url) override
    {
        QJsonObject metaData;
        const Vesk::MetaData all = allMetaData();
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            metaData.insert(it.key(), it.value());
        }
        // An unset variable gives an empty name, which turns logging off. The entry is written
        // before the script is opened, so a request for a missing file is logged too. Append mode
        // keeps the entries of earlier requests.
        QFile log(QFile::decodeName(qgetenv("VESKTEST_THUMBNAIL_LOG")));
        if (!log.fileName().isEmpty() && log.open(QIODevice::Append)) {
            // Compact JSON has no line breaks of its own, so the added newline ends exactly one
            // entry and a reader can split the log at newlines.
            log.write(QJsonDocument(QJsonObject{{QStringLiteral("path"), url.path()}, {QStringLiteral("metaData"), metaData}})
                          .toJson(QJsonDocument::Compact)
                      + '\n');
            log.close();
        }

        QFile file(url.path());
        if (!file.open(QIODevice::ReadOnly)) {
            return Vesk::WorkerResult::fail(Vesk::ERR_DOES_NOT_EXIST, url.path());
        }
        // Text that is not a JSON object gives an empty script: no metadata, no wait and no
        // blocks, and the request passes.
        const QJsonObject script = QJsonDocument::fromJson(file.readAll()).object();
        // The metadata is set before the first data() call, so that it does not trail the pictures
        // it describes.
        if (script.value(QLatin1String("handlesSequences")).toBool()) {
            setMetaData(QStringLiteral("handlesSequences"), QStringLiteral("1"));
        }
        if (script.contains(QLatin1String("wraparound"))) {
            setMetaData(QStringLiteral("sequenceIndexWraparoundPoint"), script.value(QLatin1String("wraparound")).toString());
        }
        // Sleeps in steps of 10 ms to notice a kill soon: 5000 means at most 500 steps, and an
        // absent entry means none. A kill ends only the wait; the blocks below are still gone
        // through.
        for (int waited = 0; waited < script.value(QLatin1String("waitForKillMs")).toInt() && !wasKilled(); waited += 10) {
            QThread::msleep(10);
        }
        const QJsonArray blocks = script.value(QLatin1String("blocks")).toArray();
        // One data() call per block, in script order. "image" is looked for first, then "empty",
        // and what is left is read as hex: "00ff" sends the two bytes 0x00 and 0xff.
        for (const QJsonValue &value : blocks) {
            const QJsonObject block = value.toObject();
            if (block.contains(QLatin1String("image"))) {
                const QJsonArray size = block.value(QLatin1String("image")).toArray();
                QImage image(size.at(0).toInt(), size.at(1).toInt(), QImage::Format_ARGB32);
                image.fill(Qt::darkCyan);
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                if (block.value(QLatin1String("encoded")).toBool()) {
                    image.save(&buffer, "PNG");
                } else {
                    // This form has to be read back with QDataStream, unlike the PNG file of the
                    // branch above. The buffer writes straight into bytes, which is complete once
                    // the image is streamed.
                    QDataStream stream(&buffer);
                    stream << image;
                }
                data(bytes);
            } else if (block.value(QLatin1String("empty")).toBool()) {
                data(QByteArray());
            } else {
                data(QByteArray::fromHex(block.value(QLatin1String("hex")).toString().toLatin1()));
            }
        }
        // Comes after the blocks, so a script can send data first and fail afterwards. Without
        // "text" the error text is empty.
        if (script.contains(QLatin1String("error"))) {
            return Vesk::WorkerResult::fail(script.value(QLatin1String("error")).toInt(), script.value(QLatin1String("text")).toString());
        }
        return Vesk::WorkerResult::pass();
    }
};

class FakeThumbnailWorkerFactory : public Vesk::RealWorkerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.brix.vesk.worker" FILE "fakethumbnailworker.json")

public:
    explicit FakeThumbnailWorkerFactory(QObject *parent = nullptr)
        : Vesk::RealWorkerFactory(parent)
    {
    }

    // The caller owns the worker; both socket names are passed through unchanged.
    std::unique_ptr<Vesk::WorkerBase> createRealWorker(const QByteArray &poolSocket, const QByteArray &appSocket) override
    {
        return std::make_unique<FakeThumbnailWorker>(poolSocket, appSocket);
    }
};

#include "fakethumbnailworker.moc"
