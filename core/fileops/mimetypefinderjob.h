#ifndef VESK_MIMETYPEFINDERJOB_H
#define VESK_MIMETYPEFINDERJOB_H

#include "veskcore_export.h"
#include "zcompositejob.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace Vesk
{
class MimeTypeFinderJobPrivate;

/**
 * Finds the MIME type of one URL, as a step before opening it.
 *
 * A URL whose protocol can list folders is stated first: the worker's
 * MIME type for it ends the search, and so does a folder ("inode/directory")
 * without reading anything. Otherwise, or when the stat named no type for
 * a file, the job starts a get and takes the type the worker announces
 * before the data; a vague announcement ("application/octet-stream", or a
 * type the MIME database does not know) is narrowed by the file name's
 * extension. The get is not waited for: it ends with this job.
 *
 * A local path that the stat reports (UDS_LOCAL_PATH) replaces the URL
 * only for a protocol of class ":local"; any other worker cannot vouch for
 * a file of this machine.
 *
 * The job does not start by itself: call start() once its result is
 * connected. It ends with exactly one result: no error and the type in
 * mimeType(); no error and no type when a worker reports no content
 * (ERR_NO_CONTENT); or an error with its text (ERR_MALFORMED_URL,
 * ERR_CANNOT_READ, ERR_INTERNAL when a get ends without a type, or the
 * error of the stat or the get).
 */
class VESKCORE_EXPORT MimeTypeFinderJob : public ZCompositeJob
{
    Q_OBJECT

public:
    explicit MimeTypeFinderJob(const QUrl &url, QObject *parent = nullptr);
    ~MimeTypeFinderJob() override;

    void start() override;

    /** Whether a redirection reported by the worker replaces the URL; on by default. */
    void setFollowRedirections(bool follow);

    /**
     * A file name that stands for the URL when its type is narrowed by
     * extension. Unless set, the name a worker proposes for the data
     * ("content-disposition-filename") is taken.
     */
    void setSuggestedFileName(const QString &suggestedFileName);
    QString suggestedFileName() const;

    /** The type found; empty until the result, and when none was found. */
    QString mimeType() const;

    /**
     * Whether the stat and the get may ask for a password; on by default,
     * effective until start(). Off, both carry "no-auth-prompt". The
     * subjobs have no UI delegate of their own, and a job without one
     * never lets its worker prompt either: nobody could answer.
     */
    void setAuthenticationPromptEnabled(bool enable);
    bool isAuthenticationPromptEnabled() const;

protected:
    /** Kills the running stat or get quietly; the job itself always lets itself be killed. */
    bool doKill() override;

protected Q_SLOTS:
    /** Only lets go of the subjob: its outcome is read by the handlers of each step. */
    void slotResult(ZJob *job) override;

private:
    friend class MimeTypeFinderJobPrivate;
    std::unique_ptr<MimeTypeFinderJobPrivate> const d;
};
}

#endif
