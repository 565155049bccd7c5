#ifndef VESK_NAMEFINDERJOB_H
#define VESK_NAMEFINDERJOB_H

#include "veskcore_export.h"
#include "zcompositejob.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace Vesk
{
class NameFinderJobPrivate;

/**
 * Finds a name that is still free in a folder.
 *
 * The job stats folder + name and, while something is there, the next
 * name that ZFileUtils::makeSuggestedName() proposes ("report (1).txt",
 * "report (2).txt", ...), one stat at a time. A stat that fails, for
 * whatever reason, counts as a free name: the caller finds out whether it
 * can really create the item when it does. After the first stat the
 * search goes on in the most local folder behind the URL, and a name that
 * carries a subfolder ("sub/file") goes on in that subfolder.
 *
 * The job does not start by itself: call start(). Its result has no error
 * and the free candidate in finalUrl(), or ERR_MALFORMED_URL for a base
 * URL without scheme, or ERR_FILE_ALREADY_EXISTS once 1,000 candidates
 * have all been taken (a worker that finds every name would otherwise
 * keep the search going for ever).
 */
class VESKCORE_EXPORT NameFinderJob : public ZCompositeJob
{
    Q_OBJECT

public:
    /** How many candidates are tried before the search gives up. */
    static constexpr int MaximumCandidates = 1000;

    NameFinderJob(const QUrl &baseUrl, const QString &name, QObject *parent = nullptr);
    ~NameFinderJob() override;

    void start() override;

    /** The free candidate: the base URL and the name. Meaningful after the result. */
    QUrl finalUrl() const;
    /** The folder searched last; it ends with "/" once a stat has ended. */
    QUrl baseUrl() const;
    /** The file name of finalUrl(). */
    QString finalName() const;

protected:
    /** Ends the search; a stat still running is left to finish and its result ignored. */
    bool doKill() override;

private:
    friend class NameFinderJobPrivate;
    std::unique_ptr<NameFinderJobPrivate> const d;
};
}

#endif
