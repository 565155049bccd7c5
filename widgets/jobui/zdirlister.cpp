/*
 * Starts directory listings on behalf of a window, so that a list job's dialogs have a parent. The
 * setters record a main window and an error window in the private object, and jobStarted() reads
 * them when a job begins. A window set later therefore affects the next job, not one already
 * running. Error handling itself goes straight to the core lister.
 */
#include "zdirlister.h"
#include "zdirlister_p.h"

#include "listjob.h"
#include "zjobwidgets.h"

ZDirLister::ZDirLister(QObject *parent)
    : ZCoreDirLister(parent)
    , d(new ZDirListerPrivate)
{
}

ZDirLister::~ZDirLister() = default;

bool ZDirLister::autoErrorHandlingEnabled() const
{
    return ZCoreDirLister::autoErrorHandlingEnabled();
}

void ZDirLister::setAutoErrorHandlingEnabled(bool enable, QWidget *parent)
{
    ZCoreDirLister::setAutoErrorHandlingEnabled(enable);
    d->errorParent = parent;
}

void ZDirLister::setMainWindow(QWidget *window)
{
    d->mainWindow = window;
}

QWidget *ZDirLister::mainWindow()
{
    return d->mainWindow;
}

void ZDirLister::handleError(Vesk::Job *job)
{
    ZCoreDirLister::handleError(job);
}

void ZDirLister::handleErrorMessage(const QString &message)
{
    ZCoreDirLister::handleErrorMessage(message);
}

void ZDirLister::jobStarted(Vesk::ListJob *job)
{
    // The core lister counts the job as running; without it isFinished()
    // would say true all through a new listing.
    ZCoreDirLister::jobStarted(job);
    // The guarded pointers read as null once their widget is destroyed, so a deleted main window
    // falls back to the error window. With neither left, the job gets no window here.
    QWidget *window = d->mainWindow ? d->mainWindow.data() : d->errorParent.data();
    if (window) {
        ZJobWidgets::setWindow(job, window);
    }
}
