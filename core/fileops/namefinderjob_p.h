/*
 * Holds the search state that NameFinderJob and the two stat steps share; q points back to the job
 * that owns this object.
 */
#ifndef VESK_NAMEFINDERJOB_P_H
#define VESK_NAMEFINDERJOB_P_H

#include "namefinderjob.h"

#include <QString>
#include <QUrl>

namespace Vesk
{
class StatJob;

class NameFinderJobPrivate
{
public:
    NameFinderJobPrivate(const QUrl &baseUrl, const QString &name, NameFinderJob *job)
        : m_baseUrl(baseUrl)
        , m_name(name)
        , q(job)
    {
    }

    void statCandidate();
    void statResult(StatJob *job);

    QUrl m_baseUrl;
    QString m_name;
    QUrl m_finalUrl;
    /* The stat whose result is awaited; null between stats and after a kill. */
    StatJob *m_statJob = nullptr;
    bool m_firstStat = true;
    bool m_started = false;
    int m_candidatesTried = 0;
    NameFinderJob *const q;
};
}

#endif
