#ifndef COMPLETIONTHREAD_P_H
#define COMPLETIONTHREAD_P_H

#include "veskwidgets_export.h"

#include <QAtomicInt>
#include <QStringList>
#include <QThread>

#include <climits>
#include <memory>
#include <mutex>

class ZUrlCompletionPrivate;
struct CompletionThreadEnd;

/**
 * A thread that gathers completion matches away from the GUI thread. The
 * GUI thread reads what it has so far with currentMatches() and gets the
 * whole list by completionThreadDone(), queued to it; a thread told to
 * stop ends early and sends nothing.
 */
class VESKWIDGETS_TESTS_EXPORT CompletionThread : public QThread
{
    Q_OBJECT

public:
    /** Copies the completion's prefix and URL flag; @p completion may be null (prefix empty). */
    explicit CompletionThread(ZUrlCompletionPrivate *completion);
    CompletionThread(const QString &prefix, bool buildUrls);
    /** Waits for the end of a started thread: delete it only once run() has returned. */
    ~CompletionThread() override;

    /** The matches gathered so far (a copy; safe while the thread runs). */
    QStringList currentMatches() const;

    /**
     * Tells the thread to stop and waits at most @p msecs for it to end.
     * True when it has ended; a thread still running then must not be
     * deleted by the caller: see disown().
     */
    bool requestStop(unsigned long msecs);

    /**
     * Stops the thread and gives it up: deleted at once when it has ended
     * (after at most @p msecs), otherwise by itself as soon as it ends. It
     * sends nothing either way. Do not touch it afterwards.
     */
    void disown(unsigned long msecs);

    /**
     * Waits at most @p msecs for the thread to be wholly gone: past run()
     * and past Qt's own end of the thread, so that the object may go and
     * all the thread wrote is in view. True at once for a thread never
     * started. Unlike QThread::wait(), this orders the thread's last steps
     * before the caller's next ones through a lock of this library.
     */
    bool waitForEnd(unsigned long msecs = ULONG_MAX) const;

    /** Whether a stop was requested. */
    bool isStopRequested() const;

Q_SIGNALS:
    void completionThreadDone(QThread *thread, const QStringList &matches);

protected:
    void appendMatch(const QString &match);
    /** Several matches under one lock. */
    void appendMatches(const QStringList &matches);
    /** Sends the matches unless a stop was requested. */
    void finishRun();

    const QString m_prefix;
    const bool m_buildUrls;

private:
    // Not a QMutex: a contended QMutex is taken inside QtCore, where a
    // race checker built into this library cannot follow it.
    mutable std::mutex m_mutex;
    QStringList m_currentMatches;
    QAtomicInt m_stopRequested;
    const std::shared_ptr<CompletionThreadEnd> m_end;
};

/** The user-name list: this system gathers none, so it always reports an empty list. */
class VESKWIDGETS_TESTS_EXPORT UserListThread : public CompletionThread
{
    Q_OBJECT

public:
    explicit UserListThread(ZUrlCompletionPrivate *completion);

protected:
    void run() override;
};

/** The entries of local folders whose names start with a filter. */
class VESKWIDGETS_TESTS_EXPORT DirectoryListThread : public CompletionThread
{
    Q_OBJECT

public:
    DirectoryListThread(ZUrlCompletionPrivate *completion,
                        const QStringList &folders,
                        const QString &filter,
                        const QStringList &mimeTypeFilters,
                        bool onlyExecutables,
                        bool onlyFolders,
                        bool skipHidden,
                        bool slashAfterFolders);
    DirectoryListThread(const QString &prefix,
                        bool buildUrls,
                        const QStringList &folders,
                        const QString &filter,
                        const QStringList &mimeTypeFilters,
                        bool onlyExecutables,
                        bool onlyFolders,
                        bool skipHidden,
                        bool slashAfterFolders);

protected:
    void run() override;

private:
    const QStringList m_folders;
    const QString m_filter;
    const QStringList m_mimeTypeFilters;
    const bool m_onlyExecutables;
    const bool m_onlyFolders;
    const bool m_skipHidden;
    const bool m_slashAfterFolders;
};

#endif
