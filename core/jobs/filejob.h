#ifndef VESK_FILEJOB_H
#define VESK_FILEJOB_H

#include "global.h"
#include "simplejob.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QUrl>

namespace Vesk
{
class FileJobPrivate;

/**
 * Random access to one file through its worker: after open() the
 * application reads, writes, seeks and truncates at will, each operation
 * answered by a signal, until close() ends the job.
 *
 * Operations called before the file is open, after it was closed, or once
 * the worker is gone send nothing and report nothing.
 */
class VESKCORE_EXPORT FileJob : public SimpleJob
{
    Q_OBJECT

public:
    ~FileJob() override;

    /** Reads up to @p size bytes at the current position; they arrive as data(). */
    void read(Vesk::filesize_t size);
    /** Writes @p data at the current position; answered by written(). */
    void write(const QByteArray &data);
    /** Closes the file; answered by fileClosed(), then the job's result. */
    void close();
    /** Moves the position to @p offset; answered by position(). */
    void seek(Vesk::filesize_t offset);
    /** Cuts or extends the file to @p length; answered by truncated(). */
    void truncate(Vesk::filesize_t length);

    /** The size the worker reported while the file is open; 0 otherwise. */
    Vesk::filesize_t size();

Q_SIGNALS:
    void data(Vesk::Job *job, const QByteArray &data);
    void redirection(Vesk::Job *job, const QUrl &url);
    /** Emitted before mimeTypeFound(), for receivers of the older name. */
    void mimetype(Vesk::Job *job, const QString &mimeType);
    void mimeTypeFound(Vesk::Job *job, const QString &mimeType);
    /** The file is open; operations may follow. */
    void open(Vesk::Job *job);
    void written(Vesk::Job *job, Vesk::filesize_t written);
    /** Emitted before fileClosed(), for receivers of the older name. */
    void close(Vesk::Job *job);
    void fileClosed(Vesk::Job *job);
    void position(Vesk::Job *job, Vesk::filesize_t offset);
    void truncated(Vesk::Job *job, Vesk::filesize_t length);

protected:
    explicit FileJob(FileJobPrivate &dd);

private:
    Q_DECLARE_PRIVATE(FileJob)
};

/** Opens the file at @p url in @p mode (the QIODevice open-mode bits). */
VESKCORE_EXPORT FileJob *open(const QUrl &url, QIODevice::OpenMode mode);
}

#endif
