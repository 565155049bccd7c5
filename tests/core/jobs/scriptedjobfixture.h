#ifndef SCRIPTEDJOBFIXTURE_H
#define SCRIPTEDJOBFIXTURE_H

// Shared by the stat, list and free-space job suites: a script and log for
// the scripted test worker, handed to a job through its metadata, and the
// URL-action rules of the test configuration.

#include "job.h"
#include "scriptedworker.h"
#include "vesktest.h"
#include "zauthorized.h"
#include "zconfig.h"
#include "zsharedconfig.h"

#include "zjob.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

namespace VeskTest
{
class ScriptedJobRun
{
public:
    bool isValid() const
    {
        return m_dir.isValid();
    }

    QString scriptPath() const
    {
        return m_dir.filePath(QStringLiteral("script.json"));
    }

    QString logPath() const
    {
        return m_dir.filePath(QStringLiteral("log.jsonl"));
    }

    bool write(const QJsonArray &rules, const QString &defaultAnswer = QString()) const
    {
        return ScriptedWorker::writeScript(scriptPath(), rules, defaultAnswer);
    }

    /** Points @p job (and, through it, its subjobs) at this script and log. */
    void attach(Vesk::Job *job) const
    {
        job->addMetaData(ScriptedWorker::scriptKey(), scriptPath());
        job->addMetaData(ScriptedWorker::logKey(), logPath());
    }

    /** The commands the workers received, only those named @p command when given. */
    QList<QJsonObject> commands(const QString &command = QString()) const
    {
        QList<QJsonObject> result;
        const QList<QJsonObject> all = ScriptedWorker::commands(ScriptedWorker::readLog(logPath()));
        for (const QJsonObject &line : all) {
            if (command.isEmpty() || line.value(QLatin1String("command")).toString() == command) {
                result.append(line);
            }
        }
        return result;
    }

    /** The paths of the commands named @p command, in order. */
    QStringList paths(const QString &command) const
    {
        QStringList result;
        const QList<QJsonObject> found = commands(command);
        for (const QJsonObject &line : found) {
            result.append(QUrl(line.value(QLatin1String("url")).toString()).path());
        }
        return result;
    }

private:
    QTemporaryDir m_dir;
};

/** The sizes of the data chunks the workers of @p run sent, in order. */
inline QList<qint64> chunkSizes(const ScriptedJobRun &run)
{
    QList<qint64> sizes;
    const QList<QJsonObject> chunks = ScriptedWorker::events(ScriptedWorker::readLog(run.logPath()), QStringLiteral("data"));
    for (const QJsonObject &chunk : chunks) {
        sizes.append(chunk.value(QLatin1String("size")).toVariant().toLongLong());
    }
    return sizes;
}

inline QUrl scriptedUrl(const QString &path)
{
    QUrl url;
    url.setScheme(ScriptedWorker::protocol());
    url.setPath(path);
    return url;
}

/**
 * Waits until @p job has emitted its result and answers whether it did
 * exactly once. The job must not delete itself (auto-delete off), so that
 * the caller can read it afterwards.
 */
inline bool waitForResult(ZJob *job, int timeoutMs = 20000)
{
    QSignalSpy spy(job, &ZJob::result);
    if (!spy.wait(timeoutMs)) {
        return false;
    }
    // A second result would come from a later turn of the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return spy.count() == 1;
}

/** Replaces the application's configuration, which holds the URL-action rules, and makes every reader see it. */
inline bool configureUrlRules(const QByteArray &contents)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + ZConfig::mainConfigName();
    if (!writeFile(path, contents)) {
        return false;
    }
    ZSharedConfig::openConfig()->reparseConfiguration();
    ZAuthorized::reloadUrlActionRules();
    return true;
}
}

#endif
