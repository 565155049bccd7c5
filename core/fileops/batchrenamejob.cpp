/*
 * Renames a list of files one at a time, each by its own move job. The constructor decides once
 * how the number enters the name, and a zero timer then starts renameNext(), which computes one
 * target and adds its move as a subjob. The end of that move reaches slotResult(), which advances
 * the source and the number together and calls renameNext() again until the list is used up. A
 * second timer reports from the same fields, so they must describe the move at hand.
 */
#include "batchrenamejob.h"
#include "batchrenamejob_p.h"

#include "copyjob.h"
#include "jobtracker.h"
#include "jobuidelegatefactory.h"
#include "vesk_global.h"
#include "veskerror.h"
#include "zjobtrackerinterface.h"
#include "zlocalizedstring.h"

#include <QMimeDatabase>
#include <QSet>

namespace Vesk
{
namespace
{
QString suffixOf(const QUrl &url)
{
    // The database matches known patterns, so "a.tar.gz" gives "tar.gz" and a suffix it does not
    // know gives an empty string.
    static const QMimeDatabase database;
    return database.suffixForFileName(url.path());
}
}

BatchRenameJobPrivate::BatchRenameJobPrivate(const QList<QUrl> &src, const QString &newName, int index, QChar placeHolder, JobFlags flags)
    : m_srcList(src)
    , m_newName(newName)
    , m_index(index)
    , m_placeHolder(placeHolder)
    , m_flags(flags)
{
    // Files without a suffix share the empty one.
    QSet<QString> extensions;
    for (const QUrl &url : src) {
        const QString extension = suffixOf(url);
        if (extensions.contains(extension)) {
            m_allExtensionsDifferent = false;
            break;
        }
        extensions.insert(extension);
    }

    // One run of placeholders may take the number; more than one cannot.
    int position = newName.indexOf(placeHolder);
    // With "#" as placeholder, "a##b#" starts its run at 1 and leaves it at 3; the "#" found at 4
    // makes the name invalid, while "a###" has none after its run.
    if (position != -1) {
        while (position < newName.size() && newName.at(position) == placeHolder) {
            ++position;
        }
    }
    const bool valid = position == -1 || newName.indexOf(placeHolder, position) == -1;
    if (!valid) {
        if (m_allExtensionsDifferent) {
            m_useIndex = false;
        } else {
            m_appendIndex = true;
        }
    }
}

BatchRenameJob *BatchRenameJobPrivate::newJob(const QList<QUrl> &src, const QString &newName, int index, QChar placeHolder, JobFlags flags)
{
    auto *d = new BatchRenameJobPrivate(src, newName, index, placeHolder, flags);
    auto *job = new BatchRenameJob(*d);
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        getJobTracker()->registerJob(job);
    }
    if (!(flags & NoPrivilegeEscalation)) {
        d->privilegeExecutionEnabled = true;
        d->operationType = OpRename;
    }
    return job;
}

QString BatchRenameJobPrivate::indexedName(int index) const
{
    if (!m_useIndex) {
        return m_newName;
    }
    QString number = QString::number(index);
    if (m_appendIndex) {
        return m_newName + number;
    }
    const int first = m_newName.indexOf(m_placeHolder);
    if (first == -1) {
        return m_newName;
    }
    // Just one run can get here, so the total count is the length of the run: "img###" with 7
    // gives "img007", with 1234 "img1234".
    const int count = m_newName.count(m_placeHolder);
    if (number.size() < count) {
        number.prepend(QString(count - number.size(), QLatin1Char('0')));
    }
    QString name = m_newName;
    name.replace(first, count, number);
    return name;
}

void BatchRenameJobPrivate::renameNext()
{
    Q_Q(BatchRenameJob);
    if (q->isFinished()) {
        return;
    }
    if (m_nextSource == 0) {
        q->setTotalAmount(ZJob::Items, m_srcList.size());
    }
    if (m_nextSource >= m_srcList.size()) {
        // The last report shows the full count, which the timer may not have got round to.
        m_reportTimer.stop();
        report();
        q->emitResult();
        return;
    }
    const QUrl source = m_srcList.at(m_nextSource);
    QString name = indexedName(m_index);
    const QString extension = suffixOf(source);
    if (!extension.isEmpty()) {
        name += QLatin1Char('.') + extension;
    }
    m_oldUrl = source;
    // Such a "name" would be the folder itself or its parent, not a file in it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        m_reportTimer.stop();
        report();
        q->setError(ERR_MALFORMED_URL);
        q->setErrorText(i18n("\"%1\" cannot be the new name of %2.", name, source.toDisplayString(QUrl::PreferLocalFile)));
        q->emitResult();
        return;
    }
    QUrl dest = source.adjusted(QUrl::RemoveFilename);
    // Decoded mode keeps a "%" in the name literal instead of reading it as the start of an
    // escape.
    dest.setPath(dest.path(QUrl::FullyDecoded) + encodeFileName(name), QUrl::DecodedMode);
    m_newUrl = dest;
    CopyJob *job = moveAs(m_oldUrl, m_newUrl, HideProgress);
    job->setParentJob(q);
    // A conflict answered with another name or with Skip changes where
    // the file lands, or whether it moves at all.
    m_landed = false;
    QObject::connect(job, &CopyJob::renamed, q, [this](Job *, const QUrl &from, const QUrl &to) {
        if (from == m_newUrl) {
            m_newUrl = to;
        }
    });
    QObject::connect(job, &CopyJob::copyingDone, q, [this]() {
        m_landed = true;
    });
    QObject::connect(job, &CopyJob::copyingLinkDone, q, [this]() {
        m_landed = true;
    });
    q->addSubjob(job);
}

void BatchRenameJobPrivate::report()
{
    Q_Q(BatchRenameJob);
    // The index of the running move equals the number of files done: during the third of five this
    // reports 2.
    const int processed = m_nextSource;
    q->setProcessedAmount(ZJob::Items, processed);
    q->emitPercent(processed, m_srcList.size());
    emitRenaming(q, m_oldUrl, m_newUrl);
}

BatchRenameJob::BatchRenameJob(BatchRenameJobPrivate &dd)
    : Job(dd)
{
    connect(&dd.m_reportTimer, &QTimer::timeout, this, [this]() {
        d_func()->report();
    });
    dd.m_reportTimer.start(200);
    // Runs from the event loop, after newJob() has set the delegate and flags and the caller could
    // connect its signals.
    QTimer::singleShot(0, this, [this]() {
        d_func()->renameNext();
    });
}

BatchRenameJob::~BatchRenameJob() = default;

void BatchRenameJob::slotResult(ZJob *job)
{
    Q_D(BatchRenameJob);
    if (job->error()) {
        d->m_reportTimer.stop();
        d->report();
        Job::slotResult(job);
        return;
    }
    removeSubjob(job);
    if (d->m_landed) {
        // Must come before the increment, while m_nextSource still points at the file just moved.
        Q_EMIT fileRenamed(d->m_srcList.at(d->m_nextSource), d->m_newUrl);
    }
    ++d->m_nextSource;
    // A skipped file uses up its number too: counting from 1 with the second of three skipped, the
    // others get 1 and 3.
    ++d->m_index;
    d->renameNext();
}

BatchRenameJob *batchRename(const QList<QUrl> &src, const QString &newName, int index, QChar placeHolder, JobFlags flags)
{
    return BatchRenameJobPrivate::newJob(src, newName, index, placeHolder, flags);
}
}
