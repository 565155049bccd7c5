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
    static QCoreApplication app(*argc, *argv);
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

    // What the file names, line by line. Lines end at "\n"; whether a
    // "\r" elsewhere than before it is part of a name is left open, so a
    // name counts as named when a line gives it either way, and must be
    // hidden when both ways give it. A byte-order mark makes a text
    // reader take another encoding.
    const bool marked = list.startsWith("\xef\xbb\xbf") || list.startsWith("\xfe\xff") || list.startsWith("\xff\xfe")
        || list.startsWith(QByteArray("\0\0\xfe\xff", 4));
    QSet<QString> namedStrictly;
    for (QByteArray line : list.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        namedStrictly.insert(QString::fromUtf8(line.constData(), line.size()));
    }
    QSet<QString> namedLoosely;
    for (const QByteArray &line : QByteArray(list).replace('\r', QByteArray()).split('\n')) {
        namedLoosely.insert(QString::fromUtf8(line.constData(), line.size()));
    }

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
            if (marked) {
                continue;
            }
            const bool named = namedStrictly.contains(name) || namedLoosely.contains(name);
            const bool surelyNamed = namedStrictly.contains(name) && namedLoosely.contains(name);
            if (item.isHidden() ? !named : surelyNamed) {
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
