#ifndef VESK_CLIPBOARDUPDATER_P_H
#define VESK_CLIPBOARDUPDATER_P_H

#include "veskwidgets_export.h"

#include <jobuidelegateextension.h>

#include <QObject>

#include <memory>

class ZJob;

namespace Vesk
{
class Job;
class ClipboardUpdaterPrivate;

/**
 * Keeps the URLs on the clipboard in step with one move, copy or delete
 * job: when the job succeeds, moved sources are replaced by where the job
 * put them, deleted ones are removed, or (OverwriteContent) the clipboard
 * gets the copies. A child of its job; GUI thread only.
 */
class VESKWIDGETS_TESTS_EXPORT ClipboardUpdater : public QObject
{
    Q_OBJECT

public:
    ClipboardUpdater(Vesk::Job *job, JobUiDelegateExtension::ClipboardUpdaterMode mode);
    ~ClipboardUpdater() override;

    /** Replaces the first @p srcUrl on the clipboard by @p destUrl. */
    static void update(const QUrl &srcUrl, const QUrl &destUrl);

public Q_SLOTS:
    void slotResult(ZJob *job);

private:
    std::unique_ptr<ClipboardUpdaterPrivate> d;
};
}

#endif
