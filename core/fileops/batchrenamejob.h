#ifndef VESK_BATCHRENAMEJOB_H
#define VESK_BATCHRENAMEJOB_H

#include "global.h"
#include "job.h"
#include "veskcore_export.h"

#include <QList>
#include <QUrl>

namespace Vesk
{
class BatchRenameJobPrivate;

/**
 * Gives a list of files one common name with a running number; see
 * Vesk::batchRename().
 *
 * The one run of placeholder characters in the name (such as "###") is
 * replaced by each file's number, padded with zeros to the length of the
 * run (a longer number is never cut), and each file keeps the extension
 * its MIME type names ("tar.gz" included). A name with placeholders in
 * more than one place gets no number when the files' extensions all
 * differ, else the number appended. A "/" in the name becomes the
 * fraction slash U+2044, so that no file moves into another folder.
 *
 * The files are renamed one after the other, each by a move within its
 * folder; nothing is overwritten, so an existing name is a conflict that
 * the move asks about (or fails on, without a handler). The first failure
 * ends the job; earlier renames stay done. A computed name that is empty,
 * "." or ".." fails with ERR_MALFORMED_URL before its move.
 *
 * Progress: the total amount of Items is the number of files; every
 * 200 ms the files done so far and the rename at hand are reported.
 */
class VESKCORE_EXPORT BatchRenameJob : public Job
{
    Q_OBJECT

public:
    ~BatchRenameJob() override;

Q_SIGNALS:
    /**
     * @p oldUrl is now @p newUrl (the name a conflict's answer gave it,
     * where it gave one); not emitted for a file whose conflict was
     * answered with Skip.
     */
    void fileRenamed(const QUrl &oldUrl, const QUrl &newUrl);

protected Q_SLOTS:
    void slotResult(ZJob *job) override;

protected:
    explicit BatchRenameJob(BatchRenameJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(BatchRenameJob)
};

/**
 * Renames each of @p src to @p newName, its run of @p placeHolder
 * characters replaced by a number counting up from @p index.
 */
VESKCORE_EXPORT BatchRenameJob *batchRename(const QList<QUrl> &src, const QString &newName, int index, QChar placeHolder, JobFlags flags = DefaultFlags);
}

#endif
