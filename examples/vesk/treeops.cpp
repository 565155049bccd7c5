// vesk chmod, chown, restore and empty-trash: permissions and owners of
// files and whole trees, and the trash.
//
//   vesk chmod [-R] MODE URL...    set the permissions to the octal MODE;
//                                  -R: in the folders' trees too, where
//                                  files without execute bits keep them off
//   vesk chown [-R] USER[:GROUP] URL...   give local files to USER (and
//                                  GROUP); the set-ID and sticky bits go
//   vesk restore TRASHURL...       put trashed items back where they were
//   vesk empty-trash               empty the trash
//
// Symbolic links are left alone, and so are the files they point to. What
// does not stop a command (an owner that could not be changed) is printed
// as a warning.

#include "chmodjob.h"
#include "commands.h"
#include "emptytrashjob.h"
#include "restorejob.h"
#include "statjob.h"
#include "zcompositejob.h"
#include "zfileitem.h"
#include "zgroupid.h"
#include "zjobuidelegate.h"
#include "zuserid.h"

#include <QTimer>

#include <cstdio>
#include <functional>

namespace
{
using VeskCommands::Arguments;
using VeskCommands::printError;
using VeskCommands::textOf;
using VeskCommands::urlFromArgument;

// Stats each URL, then runs the job that @p makeJob builds on the items,
// with its warnings printed.
class ItemsJob : public ZCompositeJob
{
public:
    ItemsJob(const QList<QUrl> &urls, std::function<ZJob *(const ZFileItemList &)> makeJob)
        : m_urls(urls)
        , m_makeJob(std::move(makeJob))
    {
        QTimer::singleShot(0, this, [this] {
            next();
        });
    }

    void start() override
    {
    }

    QString errorString() const override
    {
        return m_errorString;
    }

protected:
    void slotResult(ZJob *job) override
    {
        m_errorString = job->errorString();
        if (auto *stat = qobject_cast<Vesk::StatJob *>(job); stat && !job->error()) {
            m_items.append(ZFileItem(stat->statResult(), stat->url()));
        }
        ZCompositeJob::slotResult(job);
        if (!error()) {
            next();
        }
    }

private:
    void next()
    {
        if (m_done) {
            emitResult();
            return;
        }
        if (m_items.size() < m_urls.size()) {
            addSubjob(Vesk::statDetails(m_urls.at(m_items.size()), Vesk::StatJob::SourceSide, Vesk::StatDefaultDetails, Vesk::HideProgress));
            return;
        }
        m_done = true;
        ZJob *job = m_makeJob(m_items);
        QObject::connect(job, &ZJob::warning, this, [](ZJob *, const QString &plain) {
            std::fprintf(stderr, "vesk: warning: %s\n", qPrintable(plain));
        });
        addSubjob(job);
    }

    QList<QUrl> m_urls;
    std::function<ZJob *(const ZFileItemList &)> m_makeJob;
    ZFileItemList m_items;
    bool m_done = false;
    QString m_errorString;
};

// A change of owner that fails is asked about through the job's delegate;
// a widget handler there would need a widget application. With a plain
// delegate the job goes on and says so in a warning.
ZJob *chmodItems(const ZFileItemList &items, int permissions, int mask, const QString &user, const QString &group, bool recursive)
{
    Vesk::ChmodJob *job = Vesk::chmod(items, permissions, mask, user, group, recursive, Vesk::HideProgress);
    job->setUiDelegate(new ZJobUiDelegate);
    return job;
}

// The URLs of the arguments from @p first on; false after printing why not.
bool urlsOf(const Arguments &arguments, int first, QList<QUrl> *urls)
{
    for (int i = first; i < arguments.size(); ++i) {
        const QUrl url = urlFromArgument(arguments.at(i));
        if (!url.isValid() || url.isEmpty()) {
            printError(QStringLiteral("not a URL: %1").arg(textOf(arguments.at(i))));
            return false;
        }
        urls->append(url);
    }
    if (urls->isEmpty()) {
        printError(QStringLiteral("no URL given"));
        return false;
    }
    return true;
}

ZJob *makeChmod(const Arguments &arguments)
{
    const bool recursive = !arguments.isEmpty() && arguments.first() == "-R";
    const int first = recursive ? 1 : 0;
    if (arguments.size() < first + 2) {
        std::fprintf(stderr, "usage: vesk chmod [-R] MODE URL...\n");
        return nullptr;
    }
    bool ok = false;
    const int mode = arguments.at(first).toInt(&ok, 8);
    if (!ok || mode < 0 || mode > 07777) {
        printError(QStringLiteral("invalid mode '%1': expected an octal number up to 7777").arg(textOf(arguments.at(first))));
        return nullptr;
    }
    QList<QUrl> urls;
    if (!urlsOf(arguments, first + 1, &urls)) {
        return nullptr;
    }
    return new ItemsJob(urls, [mode, recursive](const ZFileItemList &items) {
        return chmodItems(items, mode, 07777, QString(), QString(), recursive);
    });
}

ZJob *makeChown(const Arguments &arguments)
{
    const bool recursive = !arguments.isEmpty() && arguments.first() == "-R";
    const int first = recursive ? 1 : 0;
    if (arguments.size() < first + 2) {
        std::fprintf(stderr, "usage: vesk chown [-R] USER[:GROUP] URL...\n");
        return nullptr;
    }
    const QString owner = textOf(arguments.at(first));
    const int colon = owner.indexOf(QLatin1Char(':'));
    const QString user = owner.left(colon);
    const QString group = colon < 0 ? QString() : owner.mid(colon + 1);
    if (user.isEmpty() && group.isEmpty()) {
        printError(QStringLiteral("no user or group given"));
        return nullptr;
    }
    // The job would leave an unknown name unchanged with a warning; here
    // it is a mistake on the command line.
    if (!user.isEmpty() && !ZUserId::fromName(user).isValid()) {
        printError(QStringLiteral("unknown user '%1'").arg(user));
        return nullptr;
    }
    if (!group.isEmpty() && !ZGroupId::fromName(group).isValid()) {
        printError(QStringLiteral("unknown group '%1'").arg(group));
        return nullptr;
    }
    QList<QUrl> urls;
    if (!urlsOf(arguments, first + 1, &urls)) {
        return nullptr;
    }
    for (const QUrl &url : qAsConst(urls)) {
        if (!url.isLocalFile()) {
            printError(QStringLiteral("'%1' is no local file: only local files change owners").arg(url.toDisplayString()));
            return nullptr;
        }
    }
    // An empty mask keeps the permission bits, but the job's rule clears
    // the set-ID and sticky bits, as a change of owner should.
    return new ItemsJob(urls, [user, group, recursive](const ZFileItemList &items) {
        return chmodItems(items, 0, 0, user, group, recursive);
    });
}

ZJob *makeRestore(const Arguments &arguments)
{
    QList<QUrl> urls;
    if (!urlsOf(arguments, 0, &urls)) {
        return nullptr;
    }
    return Vesk::restoreFromTrash(urls, Vesk::HideProgress);
}

const VeskCommands::Registrar s_registrar{
    {"chmod", "[-R] MODE URL...", "set the permissions to the octal MODE (-R in folders too, adding no execute bits to files)", -1, makeChmod},
    {"chown",
     "[-R] USER[:GROUP] URL...",
     "give local files to USER and GROUP (-R in folders too); also clears their set-ID and sticky bits",
     -1,
     makeChown},
    {"restore", "TRASHURL...", "put trashed items back where they came from", -1, makeRestore},
    {"empty-trash", "", "empty the trash", 0, [](const Arguments &) {
         return Vesk::emptyTrash();
     }},
};
}
