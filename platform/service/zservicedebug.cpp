/*
 * Keeps a process-wide, mutex-guarded set of the warnings already given; its key joins path,
 * modification time, size and topic, so a changed file can warn again while an unchanged one stays
 * quiet.
 */
#include "zservicedebug_p.h"
#include "zserviceregistry_p.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

Q_LOGGING_CATEGORY(BRIX_SERVICE_LOG, "brix.service", QtWarningMsg)

bool firstWarningFor(const QString &path, const QString &what)
{
    static QMutex mutex;
    static QSet<QByteArray> warned;
    const ZFileStamp stamp = ZFileStamp::of(path);
    const QByteArray key = stamp.path + '\0' + QByteArray::number(stamp.mtime) + '\0' + QByteArray::number(stamp.size) + '\0' + what.toUtf8();
    QMutexLocker locker(&mutex);
    if (warned.contains(key)) {
        return false;
    }
    warned.insert(key);
    return true;
}
