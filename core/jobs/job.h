#ifndef VESK_JOB_H
#define VESK_JOB_H

#include "metadata.h"
#include "veskcore_export.h"
#include "zcompositejob.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class QUrl;
class ZJobUiDelegate;

namespace Vesk
{
class JobPrivate;
class JobUiDelegateExtension;

/**
 * The base of every file job: the one-command simple jobs, the compound
 * file operations and the jobs built on them.
 *
 * A file job carries three metadata maps: what the worker sent (metaData(),
 * queryMetaData()), what goes to the worker (outgoingMetaData() and its
 * setters), and the worker's internal keys, kept for the scheduler. Subjobs
 * added with addSubjob() inherit the outgoing metadata (their own values
 * win), the window properties and the UI delegate extension, and their
 * speed is reported as this job's. kill(), suspend() and resume() reach
 * every subjob.
 *
 * File jobs start themselves (from the scheduler or a zero-delay timer),
 * so start() does nothing.
 *
 * Subclasses build on their own private record, derived from JobPrivate,
 * through the protected Job(JobPrivate &) constructor, and reach it with
 * Q_DECLARE_PRIVATE as usual.
 */
class VESKCORE_EXPORT Job : public ZCompositeJob
{
    Q_OBJECT

protected:
    Job();
    explicit Job(JobPrivate &dd);

public:
    ~Job() override;

    void start() override
    {
    }

    /** The job's UI delegate, as ZJob::uiDelegate(). */
    ZJobUiDelegate *ui() const;

    /** The extension this job asks for clipboard updates; initially the installed default. Not owned. */
    JobUiDelegateExtension *uiDelegateExtension() const;
    void setUiDelegateExtension(JobUiDelegateExtension *extension);

protected:
    /** Kills every subjob quietly, then lets go of them all. */
    bool doKill() override;

public:
    /** Suspends the subjobs in order; false at the first that refuses. */
    bool doSuspend() override;
    /** Resumes the subjobs in order; false at the first that refuses. */
    bool doResume() override;

    /** The short user-visible sentence for error() and errorText(). */
    QString errorString() const override;

    /**
     * The job's error explained for a dialog: its title (plain text), a
     * short rich text naming the error and its description, and a full
     * rich-text page with the technical reason, the details of the request
     * (@p requestUrl, when given), the possible causes and solutions. Every
     * text taken from the request, the worker or the server is escaped.
     * @p method is not used.
     */
    QStringList detailedErrorStrings(const QUrl *requestUrl = nullptr, int method = -1) const;

    /**
     * The job on whose behalf this one runs, for privilege questions and
     * for finding the handlers that ask the user. Not owned, and forgotten
     * when that job is destroyed. addSubjob() does not set it.
     */
    void setParentJob(Job *parentJob);
    Job *parentJob() const;

    /** Replaces the metadata to be sent to the worker. */
    void setMetaData(const Vesk::MetaData &metaData);
    /** Sets one outgoing key, replacing an existing value. */
    void addMetaData(const QString &key, const QString &value);
    /** Sets each entry as an outgoing key, replacing existing values. */
    void addMetaData(const QMap<QString, QString> &values);
    /** Adds the entries whose keys are not outgoing yet; existing values stay. */
    void mergeMetaData(const QMap<QString, QString> &values);
    /** The metadata to be sent to the worker. */
    MetaData outgoingMetaData() const;

    /** The metadata the worker sent. */
    MetaData metaData() const;
    /** A value the worker sent, or an empty string; outgoing keys are not looked at. */
    QString queryMetaData(const QString &key) const;

Q_SIGNALS:
    /** Declared for listeners that expect it; nothing here emits it. */
    void canceled(ZJob *job);
    /** The worker serving the job has connected. */
    void connected(Vesk::Job *job);

protected:
    /**
     * Takes @p job as a subjob. A Vesk::Job subjob also receives this job's
     * outgoing metadata (where it has no value of its own), the dynamic
     * properties "widget", "window" and "userTimestamp" (cleared when unset
     * here) and the UI delegate extension, and its speed is re-emitted as
     * this job's.
     */
    bool addSubjob(ZJob *job) override;
    bool removeSubjob(ZJob *job) override;

    // Shadows ZJob's record: file jobs keep their own, owned here.
    JobPrivate *const d_ptr;

private:
    Q_DECLARE_PRIVATE(Job)
};

/**
 * The detailed description of an error, serialised with QDataStream as:
 * the error name (QString, plain text; empty for ERR_SENDER_DEFINED), the
 * technical reason (QString, plain text, often empty), the description
 * (QString, rich text), the possible causes and the possible solutions
 * (QStringList each, rich text). Values from the request URL or the error
 * text are escaped where they enter rich text.
 *
 * With @p requestUrl the texts name its host, path, file name and protocol,
 * and some causes depend on whether that protocol is a network one;
 * without it the error text stands for all of them. @p method is not used.
 */
VESKCORE_EXPORT QByteArray rawErrorDetail(int errorCode, const QString &errorText, const QUrl *requestUrl = nullptr, int method = -1);
}

#endif
