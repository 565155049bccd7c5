#ifndef VESK_OPENURLJOB_H
#define VESK_OPENURLJOB_H

#include "veskgui_export.h"
#include "zcompositejob.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

/**
 * Set by a program to take the web browser from "BrowserApplication" of
 * the "General" settings alone, never from the handlers of the https and
 * http schemes. Zero at load.
 */
extern VESKGUI_EXPORT bool openurljob_force_use_browserapp_oprelglobals;

namespace Vesk
{
class OpenUrlJobPrivate;

/**
 * Opens one URL the way that suits it: web addresses in the configured
 * browser, other schemes in their handler application, everything else in
 * the preferred application of its MIME type, which a MimeTypeFinderJob
 * finds. Executables, scripts and application desktop files are run only
 * when the caller allows it (setRunExecutables()) or the user says so
 * (setShowOpenOrExecuteDialog()); Link desktop files are followed to their
 * target.
 *
 * The job never shows a dialog: it asks the OpenOrExecuteFileInterface,
 * UntrustedProgramHandlerInterface and OpenWithHandlerInterface handlers
 * of its UI delegate, and takes a fixed fallback without them (a file
 * without an application goes to the platform's opener).
 *
 * Call start() once set up; the job emits one result, without error once
 * the chosen program has been started, and deletes itself. A killed job
 * launches nothing more, whatever answers come in afterwards.
 */
class VESKGUI_EXPORT OpenUrlJob : public ZCompositeJob
{
    Q_OBJECT

public:
    explicit OpenUrlJob(const QUrl &url, QObject *parent = nullptr);
    /** Opens @p url as a file of type @p mimeType, without looking the type up. */
    OpenUrlJob(const QUrl &url, const QString &mimeType, QObject *parent = nullptr);
    ~OpenUrlJob() override;

    /** The URL is a temporary file; the started program's wrapper deletes it once it ends. */
    void setDeleteTemporaryFile(bool b);
    /** The file name that stands for the URL, for the type lookup and the program. */
    void setSuggestedFileName(const QString &suggestedFileName);
    /** The startup id or activation token of the started program. */
    void setStartupId(const QByteArray &startupId);
    /** Whether executables, scripts and application desktop files may be run; off by default. */
    void setRunExecutables(bool allow);
    /** Whether the user is asked to run or open an executable; off by default. */
    void setShowOpenOrExecuteDialog(bool b);
    /**
     * Whether web addresses go to the configured browser, and inside a
     * sandbox every URL to the platform's opener; on by default.
     */
    void setEnableExternalBrowser(bool b);
    /** Whether the type lookup follows redirections; on by default. */
    void setFollowRedirections(bool b);

    void start() override;

Q_SIGNALS:
    /**
     * The type is known, nothing has been decided yet. A receiver may kill
     * the job here to open the URL itself.
     */
    void mimeTypeFound(const QString &mimeType);

protected:
    /** Stops the type lookup and every pending question; always succeeds. */
    bool doKill() override;

protected Q_SLOTS:
    void slotResult(ZJob *job) override;

private:
    friend class OpenUrlJobPrivate;
    std::unique_ptr<OpenUrlJobPrivate> d;
};
}

#endif
