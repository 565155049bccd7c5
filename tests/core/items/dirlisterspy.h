#ifndef DIRLISTERSPY_H
#define DIRLISTERSPY_H

// Shared by the lister suites: a lister that records the list jobs it is
// given and the errors it handles, and a spy that writes every signal of a
// lister as one line of text, so that whole signal sequences compare at once.

#include "listjob.h"
#include "zcoredirlister.h"
#include "zfileitem.h"

#include "vesktest.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace VeskTest
{
class RecordingLister : public ZCoreDirLister
{
public:
    explicit RecordingLister(QObject *parent = nullptr)
        : ZCoreDirLister(parent)
    {
    }

    /** Every list job handed to this lister, in order (shared ones too). */
    QList<Vesk::ListJob *> jobs;
    QList<int> handledErrors;

protected:
    void jobStarted(Vesk::ListJob *job) override
    {
        jobs.append(job);
        ZCoreDirLister::jobStarted(job);
    }
    void handleError(Vesk::Job *job) override
    {
        handledErrors.append(job->error());
    }
};

/** The distinct list jobs that @p listers were given. */
inline int distinctJobs(const QList<RecordingLister *> &listers)
{
    QSet<Vesk::ListJob *> jobs;
    for (const RecordingLister *lister : listers) {
        for (Vesk::ListJob *job : lister->jobs) {
            jobs.insert(job);
        }
    }
    return jobs.size();
}

inline QString namesOf(const ZFileItemList &items)
{
    QStringList names;
    for (const ZFileItem &item : items) {
        names.append(item.name());
    }
    std::sort(names.begin(), names.end());
    return names.join(QLatin1Char(','));
}

/**
 * Writes every signal of a lister as a line: "started /dir",
 * "itemsAdded /dir a,b", "newItems a,b", "completed /dir", "completed",
 * ... URLs are shown as paths below @p root for local folders (root
 * itself as "/"), and in full otherwise. Item lists are sorted names.
 */
class ListerSpy : public QObject
{
public:
    ListerSpy(ZCoreDirLister *lister, const QString &root = QString())
        : m_root(root)
    {
        using L = ZCoreDirLister;
        connect(lister, &L::started, this, [this](const QUrl &url) {
            add(QStringLiteral("started ") + show(url));
        });
        connect(lister, qOverload<>(&L::completed), this, [this] {
            add(QStringLiteral("completed"));
        });
        connect(lister, qOverload<const QUrl &>(&L::completed), this, [this](const QUrl &url) {
            add(QStringLiteral("completed ") + show(url));
        });
        connect(lister, &L::listingDirCompleted, this, [this](const QUrl &url) {
            add(QStringLiteral("listingDirCompleted ") + show(url));
        });
        connect(lister, qOverload<>(&L::canceled), this, [this] {
            add(QStringLiteral("canceled"));
        });
        connect(lister, qOverload<const QUrl &>(&L::canceled), this, [this](const QUrl &url) {
            add(QStringLiteral("canceled ") + show(url));
        });
        connect(lister, &L::listingDirCanceled, this, [this](const QUrl &url) {
            add(QStringLiteral("listingDirCanceled ") + show(url));
        });
        connect(lister, qOverload<const QUrl &>(&L::redirection), this, [this](const QUrl &url) {
            add(QStringLiteral("redirection ") + show(url));
        });
        connect(lister, qOverload<const QUrl &, const QUrl &>(&L::redirection), this, [this](const QUrl &from, const QUrl &to) {
            add(QStringLiteral("redirection ") + show(from) + QLatin1Char(' ') + show(to));
        });
        connect(lister, qOverload<>(&L::clear), this, [this] {
            add(QStringLiteral("clear"));
        });
        connect(lister, qOverload<const QUrl &>(&L::clear), this, [this](const QUrl &url) {
            add(QStringLiteral("clear ") + show(url));
        });
        connect(lister, &L::clearDir, this, [this](const QUrl &url) {
            add(QStringLiteral("clearDir ") + show(url));
        });
        connect(lister, &L::itemsAdded, this, [this](const QUrl &url, const ZFileItemList &items) {
            added += items;
            add(QStringLiteral("itemsAdded ") + show(url) + QLatin1Char(' ') + namesOf(items));
        });
        connect(lister, &L::newItems, this, [this](const ZFileItemList &items) {
            add(QStringLiteral("newItems ") + namesOf(items));
        });
        connect(lister, &L::itemsFilteredByMime, this, [this](const ZFileItemList &items) {
            filteredByMime += items;
            add(QStringLiteral("itemsFilteredByMime ") + namesOf(items));
        });
        connect(lister, &L::itemsDeleted, this, [this](const ZFileItemList &items) {
            deleted += items;
            add(QStringLiteral("itemsDeleted ") + namesOf(items));
        });
        connect(lister, &L::refreshItems, this, [this](const QList<QPair<ZFileItem, ZFileItem>> &pairs) {
            QStringList names;
            for (const auto &pair : pairs) {
                refreshed.append(pair);
                names.append(pair.second.name());
            }
            std::sort(names.begin(), names.end());
            add(QStringLiteral("refreshItems ") + names.join(QLatin1Char(',')));
        });
        connect(lister, &L::jobError, this, [this](Vesk::Job *job) {
            add(QStringLiteral("jobError ") + QString::number(job->error()));
        });
        connect(lister, &L::percent, this, [this](int value) {
            percents.append(value);
        });
    }

    QStringList log;
    ZFileItemList added;
    ZFileItemList filteredByMime;
    ZFileItemList deleted;
    QList<QPair<ZFileItem, ZFileItem>> refreshed;
    QList<int> percents;

    /** The log so far, which is then emptied. */
    QStringList take()
    {
        added.clear();
        filteredByMime.clear();
        deleted.clear();
        refreshed.clear();
        return std::exchange(log, {});
    }

    bool contains(const QString &line) const
    {
        return log.contains(line);
    }

    QString show(const QUrl &url) const
    {
        if (!m_root.isEmpty() && url.isLocalFile()) {
            const QString path = url.toLocalFile();
            if (path == m_root) {
                return QStringLiteral("/");
            }
            if (path.startsWith(m_root + QLatin1Char('/'))) {
                return path.mid(m_root.size());
            }
        }
        return url.toString();
    }

private:
    void add(const QString &line)
    {
        log.append(line);
    }

    QString m_root;
};

/**
 * A fresh temporary folder per test function, with helpers to fill it
 * and to list it to the end. Call setUpFolder() from init() and
 * tearDownFolder() from cleanup().
 */
class ListerFolder
{
protected:
    explicit ListerFolder(int timeout)
        : m_timeout(timeout)
    {
    }

    void setUpFolder()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = QFileInfo(m_dir->path()).canonicalFilePath();
    }
    void tearDownFolder()
    {
        m_dir.reset();
    }

    QUrl url(const QString &relative) const
    {
        return QUrl::fromLocalFile(m_root + relative);
    }
    QString path(const QString &relative) const
    {
        return m_root + relative;
    }
    // Names ending in "/" are folders; the rest are files with a line of text.
    void make(const QString &folder, const QStringList &names)
    {
        QVERIFY(QDir().mkpath(path(folder)));
        for (const QString &name : names) {
            if (name.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(path(folder + QLatin1Char('/') + name)));
            } else {
                QVERIFY(VeskTest::writeFile(path(folder + QLatin1Char('/') + name), "text\n"));
            }
        }
    }
    void openAndWait(ZCoreDirLister &lister, const QUrl &dirUrl, ZCoreDirLister::OpenUrlFlags flags = ZCoreDirLister::NoFlags)
    {
        ListerSpy spy(&lister);
        lister.openUrl(dirUrl, flags);
        QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QStringLiteral("completed")) || spy.contains(QStringLiteral("canceled")), m_timeout);
    }

    QString m_root;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    const int m_timeout;
};
}

#endif
