#include "completionthread_p.h"
#include "veskwidgetsdebug.h"
#include "zurlcompletion_p.h"

#include <QDirIterator>
#include <QMimeDatabase>
#include <QUrl>

#include <chrono>
#include <condition_variable>

// How far a started thread has come, as the thread itself tells it. Its
// QThread says "finished" while Qt's end-of-thread code still uses the
// object, and orders that only by QtCore's internal lock; this record is
// set by the thread's very last step, so whoever sees it set may delete
// the object, and every step of it is plain to a race checker.
struct CompletionThreadEnd {
    std::mutex mutex;
    std::condition_variable changed;
    bool began = false;
    bool ended = false;
};

namespace
{
// Thread-local: destroyed when the thread exits, after run() and after
// QThread's finish (its finished signal and the wake-up of wait()).
struct EndMarker {
    std::shared_ptr<CompletionThreadEnd> end;
    ~EndMarker()
    {
        if (end) {
            std::lock_guard<std::mutex> locker(end->mutex);
            end->ended = true;
            end->changed.notify_all();
        }
    }
};
}

QString ZUrlCompletionPrivate::appendPathToUrl(const QUrl &url, const QString &name)
{
    QUrl result = url;
    QString path = result.path(QUrl::FullyDecoded);
    if (!path.isEmpty()) {
        if (!path.endsWith(QLatin1Char('/'))) {
            path += QLatin1Char('/');
        }
        path += name;
    } else {
        path = name;
    }
    result.setPath(path, QUrl::DecodedMode);
    return result.toDisplayString();
}

QString ZUrlCompletionPrivate::buildMatch(const QString &prefix, bool buildUrls, const QString &name)
{
    if (buildUrls) {
        return appendPathToUrl(QUrl(prefix, QUrl::TolerantMode), name);
    }
    return prefix + name;
}

CompletionThread::CompletionThread(ZUrlCompletionPrivate *completion)
    : CompletionThread(completion ? completion->prefix : QString(), completion && completion->typedIsUrl)
{
}

CompletionThread::CompletionThread(const QString &prefix, bool buildUrls)
    : m_prefix(prefix)
    , m_buildUrls(buildUrls)
    , m_end(std::make_shared<CompletionThreadEnd>())
{
    static const int registered = qRegisterMetaType<QThread *>();
    Q_UNUSED(registered)
    // Runs in the new thread, before run().
    connect(
        this,
        &QThread::started,
        this,
        [end = m_end] {
            static thread_local EndMarker marker;
            marker.end = end;
            std::lock_guard<std::mutex> locker(end->mutex);
            end->began = true;
            end->ended = false;
        },
        Qt::DirectConnection);
}

CompletionThread::~CompletionThread()
{
    waitForEnd();
}

bool CompletionThread::waitForEnd(unsigned long msecs) const
{
    std::unique_lock<std::mutex> locker(m_end->mutex);
    // Not begun and not running: never started. Running and not begun:
    // started, the thread not yet at its first step.
    if (!m_end->began && !isRunning()) {
        return true;
    }
    const auto ended = [this] {
        return m_end->ended;
    };
    if (msecs == ULONG_MAX) {
        m_end->changed.wait(locker, ended);
        return true;
    }
    return m_end->changed.wait_for(locker, std::chrono::milliseconds(msecs), ended);
}

QStringList CompletionThread::currentMatches() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_currentMatches;
}

bool CompletionThread::requestStop(unsigned long msecs)
{
    if (!isFinished()) {
        qCDebug(veskWidgetsLog) << "stopping thread" << this;
    }
    m_stopRequested.storeRelaxed(1);
    return waitForEnd(msecs);
}

void CompletionThread::disown(unsigned long msecs)
{
    if (requestStop(msecs)) {
        delete this;
        return;
    }
    // A folder on a hung mount may keep the thread for long: the GUI does
    // not wait for it. Connected first, checked after, so that an end in
    // between is not missed; a pending deleteLater goes with the object,
    // whose destructor waits out the few steps left after finished.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (isFinished()) {
        delete this;
    }
}

bool CompletionThread::isStopRequested() const
{
    return m_stopRequested.loadRelaxed() != 0;
}

void CompletionThread::appendMatch(const QString &match)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_currentMatches.append(match);
}

void CompletionThread::appendMatches(const QStringList &matches)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_currentMatches.append(matches);
}

void CompletionThread::finishRun()
{
    if (isStopRequested()) {
        return;
    }
    const QStringList matches = currentMatches();
    qCDebug(veskWidgetsLog) << "done, emitting signal with" << matches.size() << "matches";
    Q_EMIT completionThreadDone(this, matches);
}

UserListThread::UserListThread(ZUrlCompletionPrivate *completion)
    : CompletionThread(completion)
{
}

void UserListThread::run()
{
    finishRun();
}

DirectoryListThread::DirectoryListThread(ZUrlCompletionPrivate *completion,
                                         const QStringList &folders,
                                         const QString &filter,
                                         const QStringList &mimeTypeFilters,
                                         bool onlyExecutables,
                                         bool onlyFolders,
                                         bool skipHidden,
                                         bool slashAfterFolders)
    : DirectoryListThread(completion ? completion->prefix : QString(),
                          completion && completion->typedIsUrl,
                          folders,
                          filter,
                          mimeTypeFilters,
                          onlyExecutables,
                          onlyFolders,
                          skipHidden,
                          slashAfterFolders)
{
}

DirectoryListThread::DirectoryListThread(const QString &prefix,
                                         bool buildUrls,
                                         const QStringList &folders,
                                         const QString &filter,
                                         const QStringList &mimeTypeFilters,
                                         bool onlyExecutables,
                                         bool onlyFolders,
                                         bool skipHidden,
                                         bool slashAfterFolders)
    : CompletionThread(prefix, buildUrls)
    , m_folders(folders)
    , m_filter(filter)
    , m_mimeTypeFilters(mimeTypeFilters)
    , m_onlyExecutables(onlyExecutables)
    , m_onlyFolders(onlyFolders)
    , m_skipHidden(skipHidden)
    , m_slashAfterFolders(slashAfterFolders)
{
}

void DirectoryListThread::run()
{
    QDir::Filters filters = QDir::NoDotAndDotDot | QDir::Readable;
    if (!m_skipHidden) {
        filters |= QDir::Hidden;
    }
    if (m_onlyExecutables) {
        filters |= QDir::Dirs | QDir::Files | QDir::Executable;
    } else if (m_onlyFolders) {
        filters |= QDir::Dirs;
    } else {
        filters |= QDir::Dirs | QDir::Files;
    }
    QMimeDatabase mimeTypes;
    // Matches go to the GUI side in batches: one lock per entry would let
    // a large folder fight the GUI thread for the mutex.
    QStringList batch;
    const auto flush = [&] {
        if (!batch.isEmpty()) {
            appendMatches(batch);
            batch.clear();
        }
    };
    for (const QString &folder : m_folders) {
        if (isStopRequested()) {
            break;
        }
        QDirIterator it(folder, filters);
        while (it.hasNext() && !isStopRequested()) {
            it.next();
            QString name = it.fileName();
            if (!m_filter.isEmpty() && !name.startsWith(m_filter)) {
                continue;
            }
            const QFileInfo info = it.fileInfo();
            const bool isDir = info.isDir();
            if (!m_mimeTypeFilters.isEmpty() && !isDir && !m_mimeTypeFilters.contains(mimeTypes.mimeTypeForFile(info).name())) {
                continue;
            }
            if (m_slashAfterFolders && isDir && !name.isEmpty() && !name.endsWith(QLatin1Char('/'))) {
                name += QLatin1Char('/');
            }
            batch.append(ZUrlCompletionPrivate::buildMatch(m_prefix, m_buildUrls, name));
            if (batch.size() >= 256) {
                flush();
            }
        }
        flush();
    }
    flush();
    finishRun();
}
