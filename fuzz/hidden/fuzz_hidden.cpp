// A folder's ".hidden", which anyone who can write into a shared folder
// can plant: a lister lists a local folder holding it beside three files.
// The listing completes, and a file is hidden exactly when a line of the
// list names it.

#include "zcoredirlister.h"
#include "zfileitem.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#if defined(__SANITIZE_ADDRESS__)
#define VESK_HIDDEN_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_HIDDEN_LSAN 1
#endif
#endif
#ifdef VESK_HIDDEN_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
QString s_root;
int s_counter = 0;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "hidden: %s\n", what);
    std::abort();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QStandardPaths::setTestModeEnabled(true);
#ifdef VESK_HIDDEN_LSAN
    // The scheduler's and the worker settings' state of the main thread
    // outlives the application object at exit and shows as a leak of every
    // run; until that teardown is mended, what this thread allocates is
    // left out of the leak check. The harness is about the lister's reading.
    __lsan_disable();
#endif
    // The reader runs in the lister whichever way the worker runs; a
    // worker process keeps the fuzzer's process to the lister's own work.
    qputenv("VESK_ENABLE_WORKER_THREADS", "0");
    // Ended before the libraries' own statics, as a program's application
    // object would be, so that the scheduler's per-thread state goes with it.
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    std::atexit([] {
        delete app;
    });
    s_root = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/vesk-fuzz-hidden-") + QString::number(QCoreApplication::applicationPid());
    QDir(s_root).removeRecursively();
    QDir().mkpath(s_root);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A new folder each time: the lister keeps what it read of a folder
    // until the file changes, and a rewrite within one clock tick may not.
    const QString dir = s_root + QLatin1Char('/') + QString::number(++s_counter);
    const QByteArray list(reinterpret_cast<const char *>(data), int(size));
    const QStringList files{QStringLiteral("a"), QStringLiteral("b b"), QStringLiteral("c\xe9")};
    if (!QDir().mkpath(dir) || !write(dir + QLatin1String("/.hidden"), list)) {
        fail("cannot write the folder");
    }
    for (const QString &name : files) {
        write(dir + QLatin1Char('/') + name, QByteArray());
    }

    // What the file names, line by line. Only a list in plain UTF-8
    // with bare "\n" line ends is held to that exactly; how a reader takes
    // a stray "\r", a byte-order mark or a broken sequence is its own.
    const QString text = QString::fromUtf8(list.constData(), list.size());
    const bool plain = text.toUtf8() == list && !list.contains('\r') && !text.startsWith(QChar(0xfeff));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QSet<QString> named(lines.cbegin(), lines.cend());

    {
        ZCoreDirLister lister;
        lister.setAutoUpdate(false);
        lister.setShowHiddenFiles(true);
        bool done = false;
        QObject::connect(&lister, qOverload<>(&ZCoreDirLister::completed), [&done] {
            done = true;
        });
        QObject::connect(&lister, qOverload<>(&ZCoreDirLister::canceled), [&done] {
            done = true;
        });
        lister.openUrl(QUrl::fromLocalFile(dir));
        const QDeadlineTimer deadline(20000);
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (deadline.hasExpired()) {
                fail("the listing never completed");
            }
        }
        int listed = 0;
        for (const ZFileItem &item : lister.items(ZCoreDirLister::AllItems)) {
            const QString name = item.name();
            if (!files.contains(name)) {
                continue;
            }
            ++listed;
            if (plain && item.isHidden() != named.contains(name)) {
                std::fprintf(stderr, "hidden: \"%s\" is %s\n", qPrintable(name), item.isHidden() ? "hidden, yet not named" : "named, yet shown");
                std::abort();
            }
        }
        if (listed != files.size()) {
            fail("files missing from the listing");
        }
    }
    QDir(dir).removeRecursively();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
