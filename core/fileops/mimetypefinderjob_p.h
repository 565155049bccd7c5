#ifndef VESK_MIMETYPEFINDERJOB_P_H
#define VESK_MIMETYPEFINDERJOB_P_H

#include "mimetypefinderjob.h"

#include <QString>
#include <QUrl>

namespace Vesk
{
class Job;
class StatJob;
class TransferJob;

class MimeTypeFinderJobPrivate
{
public:
    MimeTypeFinderJobPrivate(const QUrl &url, MimeTypeFinderJob *job)
        : m_url(url)
        , q(job)
    {
    }

    void statFile();
    void statResult(StatJob *job);
    void scanFileWithGet();
    void mimeTypeAnnounced(TransferJob *job, const QString &mimeType);
    void getResult(TransferJob *job);

    /** Prepares a subjob of either step and takes it on. */
    void adopt(Job *job);

    /** Narrows a type that says nothing by the extension of the file name at hand. */
    QString refinedMimeType(const QString &mimeType) const;

    QUrl m_url;
    MimeTypeFinderJob *const q;
    QString m_mimeType;
    QString m_suggestedFileName;
    bool m_followRedirections = true;
    bool m_authenticationPromptEnabled = true;
    bool m_started = false;
    /** A get announced a type; its later result changes nothing. */
    bool m_mimeTypeAnnounced = false;
};
}

#endif
