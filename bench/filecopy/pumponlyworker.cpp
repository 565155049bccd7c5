// The root object of the benchmark's "benchfile" worker: the "file" worker
// for "benchfile" URLs, answering copy and rename as unsupported.

#include "fileworker.h"
#include "workerfactory.h"

#include <QUrl>

#include <memory>

namespace
{
// Takes the four data operations from FileWorker after turning the URL's scheme back to "file",
// while copy and rename go round FileWorker to the general base class. That split leaves a copy
// job nothing but reading and writing through this worker.
class PumpOnlyWorker : public FileWorker
{
public:
    PumpOnlyWorker(const QByteArray &poolSocket, const QByteArray &appSocket)
        : FileWorker(poolSocket, appSocket)
    {
    }

    Vesk::WorkerResult get(const QUrl &url) override
    {
        return FileWorker::get(asFile(url));
    }
    Vesk::WorkerResult put(const QUrl &url, int permissions, Vesk::JobFlags flags) override
    {
        return FileWorker::put(asFile(url), permissions, flags);
    }
    Vesk::WorkerResult stat(const QUrl &url) override
    {
        return FileWorker::stat(asFile(url));
    }
    Vesk::WorkerResult del(const QUrl &url, bool isFile) override
    {
        return FileWorker::del(asFile(url), isFile);
    }
    Vesk::WorkerResult copy(const QUrl &src, const QUrl &dest, int permissions, Vesk::JobFlags flags) override
    {
        // Names Vesk::WorkerBase on purpose: FileWorker::copy would do the whole copy in one step,
        // and the data pump would not be measured at all.
        return Vesk::WorkerBase::copy(src, dest, permissions, flags);
    }
    Vesk::WorkerResult rename(const QUrl &src, const QUrl &dest, Vesk::JobFlags flags) override
    {
        // Skips FileWorker for the same reason as copy does.
        return Vesk::WorkerBase::rename(src, dest, flags);
    }

private:
    static QUrl asFile(QUrl url)
    {
        url.setScheme(QStringLiteral("file"));
        return url;
    }
};
}

class PumpOnlyWorkerFactory : public Vesk::RealWorkerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.brix.vesk.worker" FILE "benchfile.json")

public:
    explicit PumpOnlyWorkerFactory(QObject *parent = nullptr)
        : Vesk::RealWorkerFactory(parent)
    {
    }

    std::unique_ptr<Vesk::WorkerBase> createRealWorker(const QByteArray &poolSocket, const QByteArray &appSocket) override
    {
        return std::make_unique<PumpOnlyWorker>(poolSocket, appSocket);
    }
};

#include "pumponlyworker.moc"
