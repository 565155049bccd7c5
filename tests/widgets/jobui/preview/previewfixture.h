#ifndef PREVIEWFIXTURE_H
#define PREVIEWFIXTURE_H

#include "previewjob.h"
#include "zfileitem.h"

#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

/** What one preview job reported, in order. */
struct PreviewOutcome {
    struct Preview {
        ZFileItem item;
        QPixmap pixmap;
    };
    QList<Preview> previews;
    QList<ZFileItem> failures;
    /** "preview NAME" / "failed NAME" per signal, NAME the URL's file name. */
    QStringList events;
    bool finished = false;
    int error = -1;
};

namespace PreviewFixture
{
/**
 * Makes the MIME types of the suite's thumbnailers known to the MIME
 * database of the temporary home (application/x-vt-script and the like).
 * Call after VeskTest::setupTestEnvironment(), before the database is used.
 */
void registerTestMimeTypes();

/** Runs @p job to its result (it deletes itself) and returns what it reported; finished stays false on a time-out. */
PreviewOutcome run(Vesk::PreviewJob *job, int timeout = 30000);

/** A local item of @p mimeType. */
ZFileItem localItem(const QString &path, const QString &mimeType);

/** Writes a script of the stand-in thumbnail worker to @p path. */
bool writeScript(const QString &path, const QJsonObject &script);
/** The script "send one picture of @p width × @p height". */
QJsonObject pictureScript(int width, int height);

/** The requests logged by the stand-in worker in @p logPath, one object (path, metaData) each. */
QList<QJsonObject> requests(const QString &logPath);

/** The cache file that holds the picture of the local file @p path in @p folder ("normal/", ...). */
QString cacheFileOf(const QString &path, const QString &folder);
}

#endif
