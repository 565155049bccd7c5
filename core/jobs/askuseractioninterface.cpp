/*
 * Finds the delegate through which a job's questions reach the user. The search starts at the job
 * itself, asks an installed function for its parent job, then climbs the Qt parents, and stops at
 * the first delegate found.
 */
#include "askuseractioninterface.h"
#include "askuseractioninterface_p.h"

#include "zcompositejob.h"
#include "zjobuidelegate.h"

#include <atomic>

namespace
{
// Atomic so that one thread can read the lookup while another installs it.
std::atomic<VeskPrivate::ParentJobLookup> s_parentJobLookup{nullptr};
}

void VeskPrivate::setParentJobLookup(ParentJobLookup lookup)
{
    s_parentJobLookup.store(lookup);
}

Vesk::AskUserActionInterface::AskUserActionInterface(QObject *parent)
    : QObject(parent)
{
}

Vesk::AskUserActionInterface::~AskUserActionInterface() = default;

ZJobUiDelegate *Vesk::jobUiHandlerDelegate(ZJob *job)
{
    if (!job) {
        return nullptr;
    }

    ZJobUiDelegate *delegate = job->uiDelegate();

    // One level only: a parent job without a delegate does not lead on to
    // its own parent job.
    if (!delegate) {
        if (const VeskPrivate::ParentJobLookup parentJobOf = s_parentJobLookup.load()) {
            if (ZJob *parentJob = parentJobOf(job)) {
                delegate = parentJob->uiDelegate();
            }
        }
    }

    for (QObject *parent = job->parent(); !delegate; parent = parent->parent()) {
        auto *composite = qobject_cast<ZCompositeJob *>(parent);
        // The cast of a null parent gives null, so the end of the chain returns here as well, and
        // the loop's step never runs on a null pointer.
        if (!composite) {
            return nullptr;
        }
        delegate = composite->uiDelegate();
    }
    return delegate;
}

Vesk::AskUserActionInterface *Vesk::findAskUserActionInterface(ZJob *job)
{
    ZJobUiDelegate *delegate = jobUiHandlerDelegate(job);
    return delegate ? delegate->findChild<AskUserActionInterface *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
