#ifndef VESK_DIRECTORYSIZEJOB_H
#define VESK_DIRECTORYSIZEJOB_H

#include "global.h"
#include "job.h"
#include "veskcore_export.h"

#include <QUrl>

class ZFileItemList;

namespace Vesk
{
class DirectorySizeJobPrivate;

/**
 * Adds up the sizes of everything below a folder, or below a list of
 * items, and counts its files and folders; see Vesk::directorySize().
 *
 * Folders are listed recursively. An entry whose device and inode were
 * met before (a second hard link) adds nothing. Symbolic links are never
 * followed and add no size; each counts as a file, or as a folder where
 * the worker describes it as one. The "." entry of a listed folder adds
 * the folder's own size, as the worker reports it, without counting a
 * folder; the totals therefore match what "du" reports as apparent size.
 *
 * With a list of items the folders among them are listed one after
 * another, and only the error of the last listing reaches the result: a
 * folder that cannot be listed leaves the others counted.
 */
class VESKCORE_EXPORT DirectorySizeJob : public Job
{
    Q_OBJECT

public:
    ~DirectorySizeJob() override;

    /** The bytes counted; meaningful after the result. */
    Vesk::filesize_t totalSize() const;
    /** The files counted, symbolic links included; meaningful after the result. */
    Vesk::filesize_t totalFiles() const;
    /** The folders counted below those given; meaningful after the result. */
    Vesk::filesize_t totalSubdirs() const;

protected Q_SLOTS:
    void slotResult(ZJob *job) override;

protected:
    explicit DirectorySizeJob(DirectorySizeJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(DirectorySizeJob)
    friend class DirectorySizeJobPrivate;
};

/** Computes the size of the folder @p url and everything below it. */
VESKCORE_EXPORT DirectorySizeJob *directorySize(const QUrl &url);

/** Computes the size of @p items, of the folders among them with everything below them. */
VESKCORE_EXPORT DirectorySizeJob *directorySize(const ZFileItemList &items);
}

#endif
