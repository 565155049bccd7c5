// veskslave5: runs one protocol worker in a process of its own.
//
// The application starts it with exactly four arguments: the worker
// plug-in, the protocol, the pool socket (empty: the worker ends when the
// application lets it go) and the application's socket as a "local:" URL.
// The program stays the process whose id the application knows: it loads
// the plug-in, builds the worker on its main thread and runs the worker's
// dispatch loop until the worker is done.
//
// A plug-in offers its worker through its root object, a
// Vesk::RealWorkerFactory or Vesk::WorkerFactory. A plug-in whose root
// object is neither may export instead
//     extern "C" int vesk_worker_main(int argc, char **argv)
// which is called with the plug-in path, the protocol, the pool socket and
// the application socket as argv[0] to argv[3]; its result is the exit
// status.

#include "slavebase.h"
#include "workerbase.h"
#include "workerfactory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>

#include <cstdio>
#include <memory>

namespace
{
void complain(const QString &message)
{
    std::fprintf(stderr, "veskslave5: %s\n", qPrintable(message));
}
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr,
                     "Usage: veskslave5 <worker plug-in> <protocol> <pool socket> <application socket>\n"
                     "Runs one protocol worker for an application, which starts this program itself.\n");
        return 1;
    }

    QCoreApplication app(argc, argv);

    const QString pluginName = QFile::decodeName(argv[1]);
    const QByteArray protocol = argv[2];
    const QByteArray poolSocket = argv[3];
    const QByteArray appSocket = argv[4];

    if (protocol.isEmpty()) {
        complain(QStringLiteral("no protocol given"));
        return 1;
    }
    if (appSocket.isEmpty()) {
        complain(QStringLiteral("no application socket given"));
        return 1;
    }

    QPluginLoader loader(pluginName);
    QObject *root = loader.instance();
    if (!root) {
        // A plug-in may still carry the plain entry point without a root object.
        QLibrary library(loader.fileName().isEmpty() ? pluginName : loader.fileName());
        auto entry = reinterpret_cast<int (*)(int, char **)>(library.resolve("vesk_worker_main"));
        if (!entry) {
            complain(QStringLiteral("cannot load the worker plug-in %1: %2").arg(pluginName, loader.errorString()));
            return 1;
        }
        app.setApplicationName(QFileInfo(library.fileName()).baseName());
        return entry(argc - 1, argv + 1);
    }

    // Log lines of the worker name its plug-in rather than the launcher.
    app.setApplicationName(QFileInfo(loader.fileName()).baseName());

    if (auto *realFactory = qobject_cast<Vesk::RealWorkerFactory *>(root)) {
        std::unique_ptr<Vesk::WorkerBase> worker = realFactory->createRealWorker(poolSocket, appSocket);
        if (!worker) {
            complain(QStringLiteral("the plug-in %1 made no worker for %2").arg(pluginName, QString::fromLatin1(protocol)));
            return 1;
        }
        worker->dispatchLoop();
        return 0;
    }

    if (auto *factory = qobject_cast<Vesk::WorkerFactory *>(root)) {
        std::unique_ptr<Vesk::SlaveBase> worker = factory->createWorker(poolSocket, appSocket);
        if (!worker) {
            complain(QStringLiteral("the plug-in %1 made no worker for %2").arg(pluginName, QString::fromLatin1(protocol)));
            return 1;
        }
        worker->dispatchLoop();
        return 0;
    }

    auto entry = reinterpret_cast<int (*)(int, char **)>(QLibrary(loader.fileName()).resolve("vesk_worker_main"));
    if (entry) {
        return entry(argc - 1, argv + 1);
    }

    complain(QStringLiteral("%1 is not a worker plug-in: it offers no worker factory").arg(pluginName));
    return 1;
}
