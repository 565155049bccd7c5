#include "completionthread_p.h"
#include "veskwidgetsdebug.h"
#include "zurlcompletion_p.h"

#include <QDirIterator>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QUrl>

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
{
    static const int registered = qRegisterMetaType<QThread *>();
    Q_UNUSED(registered)
}

QStringList CompletionThread::currentMatches() const
{
    QMutexLocker locker(&m_mutex);
    return m_currentMatches;
}

bool CompletionThread::requestStop(unsigned long msecs)
{
    if (!isFinished()) {
        qCDebug(veskWidgetsLog) << "stopping thread" << this;
    }
    m_stopRequested.storeRelaxed(1);
    return wait(msecs);
}

void CompletionThread::disown(unsigned long msecs)
{
    if (requestStop(msecs)) {
        delete this;
        return;
    }
    // A folder on a hung mount may keep the thread for long: the GUI does
    // not wait for it. Connected first, checked after, so that an end in
    // between is not missed; a pending deleteLater goes with the object.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (isFinished()) {
        wait();
        delete this;
    }
}

bool CompletionThread::isStopRequested() const
{
    return m_stopRequested.loadRelaxed() != 0;
}

void CompletionThread::appendMatch(const QString &match)
{
    QMutexLocker locker(&m_mutex);
    m_currentMatches.append(match);
}

void CompletionThread::appendMatches(const QStringList &matches)
{
    QMutexLocker locker(&m_mutex);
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
