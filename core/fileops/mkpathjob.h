#ifndef VESK_MKPATHJOB_H
#define VESK_MKPATHJOB_H

#include "global.h"
#include "job.h"
#include "veskcore_export.h"

#include <QUrl>

namespace Vesk
{
class MkpathJobPrivate;

/**
 * Makes every missing folder of a URL, one after another; see
 * Vesk::mkpath().
 *
 * The leading path components that the URL shares with the base URL are
 * taken to exist, and so, for a local URL, are the leading components
 * that exist as folders: only the rest cost a worker command each. A
 * folder that a worker reports as existing (ERR_FOLDER_ALREADY_EXISTS)
 * counts as made. Any other error ends the job with it, keeping the
 * folders made so far.
 *
 * Progress: the total amount of Directories is the number of folders left
 * to make, the processed amount rises as each is asked for, and the
 * percentage follows the folders done.
 */
class VESKCORE_EXPORT MkpathJob : public Job
{
    Q_OBJECT

public:
    ~MkpathJob() override;

Q_SIGNALS:
    /** The folder @p url has been made, or was there already. */
    void directoryCreated(const QUrl &url);

protected Q_SLOTS:
    void slotResult(ZJob *job) override;

protected:
    explicit MkpathJob(MkpathJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(MkpathJob)
};

/**
 * Makes the folder @p url with all its missing parents. @p baseUrl, which
 * may be empty, names a folder known to exist: the components @p url
 * shares with it from the root are not made.
 */
VESKCORE_EXPORT MkpathJob *mkpath(const QUrl &url, const QUrl &baseUrl = QUrl(), JobFlags flags = DefaultFlags);
}

#endif
