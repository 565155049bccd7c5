/*
 * Changes permissions, and for local files owner and group, in two phases that share one stack.
 * collect() walks the given items, pushes a change for each one that is not a link and, for a
 * folder in recursive mode, waits for a listing whose entries are pushed too. When no items are
 * left, changeNext() pops one change at a time, tries the ownership change directly and then
 * starts a permission subjob. slotResult() drives both phases and picks the next step from
 * m_phase. A failed ownership change can pause the job until a handler answers or goes away.
 */
#include "chmodjob.h"
#include "chmodjob_p.h"

#include "askuseractioninterface.h"
#include "jobtracker.h"
#include "jobuidelegatefactory.h"
#include "listjob.h"
#include "simplejob.h"
#include "veskcoredebug.h"
#include "veskerror.h"
#include "zfileitem.h"
#include "zjobtrackerinterface.h"
#include "zlocalizedstring.h"

#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace Vesk
{
namespace
{
constexpr int ExecuteBits = 0111;
constexpr int SetGroupIdBit = 02000;

// Not VeskPrivate::changeOwnership(): that follows a symbolic link, and an
// item may have been replaced by one since it was listed. Changing the
// link itself gives nobody's file a new owner.
bool changeOwnershipOfEntry(const QString &path, ZUserId owner, ZGroupId group)
{
    return ::fchownat(AT_FDCWD, QFile::encodeName(path).constData(), owner.nativeId(), group.nativeId(), AT_SYMLINK_NOFOLLOW) == 0;
}

QString joinedPath(const QString &folderPath, const QString &name)
{
    if (folderPath.isEmpty()) {
        return name;
    }
    return folderPath.endsWith(QLatin1Char('/')) ? folderPath + name : folderPath + QLatin1Char('/') + name;
}
}

ChmodJob *ChmodJobPrivate::newJob(const ZFileItemList &items,
                                  int permissions,
                                  int mask,
                                  const QString &owner,
                                  const QString &group,
                                  bool recursive,
                                  JobFlags flags)
{
    const ZUserId ownerId = ZUserId::fromName(owner);
    const ZGroupId groupId = ZGroupId::fromName(group);
    auto *d = new ChmodJobPrivate(items, permissions, mask, ownerId, groupId, recursive);
    // An empty name asks for no change; an unknown one is kept for a later warning, as nobody can
    // be connected to the job yet.
    if (!owner.isEmpty() && !ownerId.isValid()) {
        d->m_unknownOwner = owner;
    }
    if (!group.isEmpty() && !groupId.isValid()) {
        d->m_unknownGroup = group;
    }
    auto *job = new ChmodJob(*d);
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        getJobTracker()->registerJob(job);
    }
    if (!(flags & NoPrivilegeEscalation)) {
        d->privilegeExecutionEnabled = true;
        d->operationType = OpChangeAttribute;
    }
    return job;
}

void ChmodJobPrivate::collect()
{
    Q_Q(ChmodJob);
    while (!m_items.isEmpty()) {
        const ZFileItem item = m_items.first();
        if (!item.isLink()) {
            const int old = int(item.permissions());
            // With an old mode of 04775, mask 022 and permissions 0, the kept part is 0755 and the
            // new part 0: the result is 0755, and the set-user-id bit is gone because 0777 cuts it
            // off.
            m_pendingChanges.push({item.url(), (old & 0777 & ~m_mask) | (m_permissions & m_mask)});
            if (item.isDir() && m_recursive) {
                // The folder's own change is already on the stack, so it is made after those the
                // listing pushes, whose paths it could close off.
                ListJob *listing = listRecursive(item.url(), HideProgress, true);
                QObject::connect(listing, &ListJob::entries, q, [this](Job *, const UDSEntryList &entries) {
                    addListedEntries(entries);
                });
                q->addSubjob(listing);
                // The item stays first in m_items, as addListedEntries() takes the base path from
                // it; slotResult() removes it when the listing ends.
                return;
            }
        }
        m_items.removeFirst();
    }
    // From here a finished subjob means a permission change, no longer a listing. An empty list of
    // items gets here at once and ends the job without error.
    m_phase = Changing;
    changeNext();
}

void ChmodJobPrivate::addListedEntries(const UDSEntryList &entries)
{
    if (m_items.isEmpty()) {
        return;
    }
    const QUrl folder = m_items.first().url();
    const QString folderPath = folder.path(QUrl::FullyDecoded);
    for (const UDSEntry &entry : entries) {
        const QString name = entry.stringValue(UDSEntry::UDS_NAME);
        // "." stays: the folder gets the change computed from its listing.
        if (!entry.stringValue(UDSEntry::UDS_LINK_DEST).isEmpty() || name == QLatin1String("..")) {
            continue;
        }
        QUrl url = folder;
        url.setPath(joinedPath(folderPath, name), QUrl::DecodedMode);

        const int old = int(entry.numberValue(UDSEntry::UDS_ACCESS, 0));
        int mask = m_mask;
        // A file that nobody may run stays so: only folders and files that
        // are executable already get the execute bits asked for.
        if (!entry.isDir() && !(old & ExecuteBits) && (mask & m_permissions & ExecuteBits)) {
            // For a 0644 file with mask 0777 and permissions 0755 the mask shrinks to 0666 and the
            // result stays 0644. With mask 02777 and permissions 02755 only user and other execute
            // are dropped, giving 02654.
            mask &= (mask & m_permissions & SetGroupIdBit) ? ~0101 : ~ExecuteBits;
        }
        m_pendingChanges.push({url, (old & 0777 & ~mask) | (m_permissions & mask)});
    }
}

void ChmodJobPrivate::changeNext()
{
    Q_Q(ChmodJob);
    if (q->isFinished()) {
        return;
    }
    if (m_pendingChanges.isEmpty()) {
        q->emitResult();
        return;
    }
    const ChmodChange change = m_pendingChanges.pop();
    if (change.url.isLocalFile() && (m_newOwner.isValid() || m_newGroup.isValid())) {
        const QString path = change.url.toLocalFile();
        if (!changeOwnershipOfEntry(path, m_newOwner, m_newGroup)) {
            AskUserActionInterface *handler = findAskUserActionInterface(q);
            // Without a handler the permissions are still changed after the warning; once all such
            // failures are to be skipped, they are changed without a warning or question.
            if (!handler) {
                Q_EMIT q->warning(q, i18n("Could not modify the ownership of file %1", path), QString());
            } else if (!m_skipOwnerFailures) {
                // The change and both connections are set up before askUserSkip(), in case the
                // answer comes before that call returns.
                m_askedChange = change;
                m_askedHandler = handler;
                m_answerConnection = QObject::connect(handler, &AskUserActionInterface::askUserSkipResult, q, [this](SkipDialog_Result result, ZJob *job) {
                    Q_Q(ChmodJob);
                    // A handler may serve several jobs at once.
                    if (job == q) {
                        answerOwnerQuestion(result);
                    }
                });
                // A handler that goes away unanswered must not leave the job
                // waiting for ever: it counts as no handler.
                m_handlerGoneConnection = QObject::connect(handler, &QObject::destroyed, q, [this]() {
                    Q_Q(ChmodJob);
                    QObject::disconnect(m_answerConnection);
                    QObject::disconnect(m_handlerGoneConnection);
                    Q_EMIT q->warning(q, i18n("Could not modify the ownership of file %1", m_askedChange.url.toLocalFile()), QString());
                    startChmod(m_askedChange);
                });
                // The change asked about is already off the stack, so an empty stack means there
                // is no further item to skip.
                const SkipDialog_Options options = m_pendingChanges.isEmpty() ? SkipDialog_Options() : SkipDialog_MultipleItems;
                handler->askUserSkip(q,
                                     options,
                                     xi18n("Could not modify the ownership of file <filename>%1</filename>. You have insufficient access to the "
                                           "file to perform the change.",
                                           path));
                return;
            }
        }
    }
    startChmod(change);
}

void ChmodJobPrivate::startChmod(const ChmodChange &change)
{
    Q_Q(ChmodJob);
    SimpleJob *job = Vesk::chmod(change.url, change.permissions);
    job->setParentJob(q);
    for (const QString &key : {QStringLiteral("ACL_STRING"), QStringLiteral("DEFAULT_ACL_STRING")}) {
        const QString value = q->queryMetaData(key);
        if (!value.isEmpty()) {
            job->addMetaData(key, value);
        }
    }
    q->addSubjob(job);
}

void ChmodJobPrivate::answerOwnerQuestion(int answer)
{
    Q_Q(ChmodJob);
    // Each question makes its own connections. If the old ones stayed, the next answer would be
    // acted on twice.
    QObject::disconnect(m_answerConnection);
    QObject::disconnect(m_handlerGoneConnection);
    m_askedHandler.clear();
    switch (answer) {
    case AnswerSkip:
        // The change was popped already and is dropped, its permission part included.
        break;
    case AnswerAutoSkip:
        m_skipOwnerFailures = true;
        break;
    case AnswerRetry:
        // Back on top of the stack, so the next pop tries the same ownership change again before
        // anything else.
        m_pendingChanges.push(m_askedChange);
        break;
    default:
        q->setError(ERR_USER_CANCELED);
        q->emitResult();
        return;
    }
    changeNextLater();
}

void ChmodJobPrivate::changeNextLater()
{
    Q_Q(ChmodJob);
    // An answer given from inside askUserSkip() arrives while changeNext() is still running; the
    // timer lets that call return first.
    QTimer::singleShot(0, q, [this]() {
        changeNext();
    });
}

ChmodJob::ChmodJob(ChmodJobPrivate &dd)
    : Job(dd)
{
    // Warnings are signals, so they wait until the caller has had a chance to connect.
    QTimer::singleShot(0, this, [this]() {
        Q_D(ChmodJob);
        if (!d->m_unknownOwner.isEmpty()) {
            Q_EMIT warning(this, i18n("There is no user named %1; the owners are left unchanged.", d->m_unknownOwner), QString());
        }
        if (!d->m_unknownGroup.isEmpty()) {
            Q_EMIT warning(this, i18n("There is no group named %1; the groups are left unchanged.", d->m_unknownGroup), QString());
        }
        d->collect();
    });
}

ChmodJob::~ChmodJob()
{
    Q_D(ChmodJob);
    // The delegate, and the handler in it, outlive this record: they go in
    // ZJob's destructor, whose news of the handler's end must find nobody.
    QObject::disconnect(d->m_answerConnection);
    QObject::disconnect(d->m_handlerGoneConnection);
}

void ChmodJob::slotResult(ZJob *job)
{
    Q_D(ChmodJob);
    if (job->error()) {
        Job::slotResult(job);
        return;
    }
    removeSubjob(job);
    if (d->m_phase == ChmodJobPrivate::Collecting) {
        // collect() left the listed folder at the front; without this removal it would list the
        // same folder again.
        d->m_items.removeFirst();
        d->collect();
    } else {
        d->changeNext();
    }
}

ChmodJob *chmod(const ZFileItemList &items, int permissions, int mask, const QString &owner, const QString &group, bool recursive, JobFlags flags)
{
    return ChmodJobPrivate::newJob(items, permissions, mask, owner, group, recursive, flags);
}
}
