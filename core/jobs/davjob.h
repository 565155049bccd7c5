#ifndef VESK_DAVJOB_H
#define VESK_DAVJOB_H

#include "global.h"
#include "transferjob.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QDomDocument;

namespace Vesk
{
class DavJobPrivate;

/**
 * One WebDAV request (PROPFIND, PROPPATCH, SEARCH or REPORT) to the HTTP
 * worker: the XML request body is uploaded, the whole response collected,
 * and when the worker finishes it is parsed into response().
 *
 * The job does not emit data(): the response is only collected. A
 * redirection is followed with the same method and body on the new URL.
 */
class VESKCORE_EXPORT DavJob : public TransferJob
{
    Q_OBJECT

public:
    ~DavJob() override;

    /**
     * The parsed response, meaningful after the result. A response that is
     * not well-formed XML (an empty one included) gives a document whose
     * root "error-report" (namespace "DAV:") holds an "offending-response"
     * element with the raw text.
     */
    QDomDocument &response();

    /** The response as the worker sent it. */
    QByteArray responseData() const;

protected Q_SLOTS:
    void slotFinished() override;
    void slotData(const QByteArray &data) override;

protected:
    /** A request for @p method (the worker's method number) with the body @p request; an empty request sends no body. */
    DavJob(DavJobPrivate &dd, int method, const QString &request);

private:
    Q_DECLARE_PRIVATE(DavJob)
};

/** PROPFIND of @p properties (a request body) at @p url; @p depth goes to the worker as "davDepth". */
VESKCORE_EXPORT DavJob *davPropFind(const QUrl &url, const QString &properties, const QString &depth, JobFlags flags = DefaultFlags);
VESKCORE_EXPORT DavJob *davPropFind(const QUrl &url, const QDomDocument &properties, const QString &depth, JobFlags flags = DefaultFlags);

/** PROPPATCH with @p properties as the request body. */
VESKCORE_EXPORT DavJob *davPropPatch(const QUrl &url, const QString &properties, JobFlags flags = DefaultFlags);
VESKCORE_EXPORT DavJob *davPropPatch(const QUrl &url, const QDomDocument &properties, JobFlags flags = DefaultFlags);

/** SEARCH with a "searchrequest" (namespace "DAV:") holding the element @p qName of namespace @p nsURI with the text @p query. */
VESKCORE_EXPORT DavJob *davSearch(const QUrl &url, const QString &nsURI, const QString &qName, const QString &query, JobFlags flags = DefaultFlags);

/** REPORT with @p report as the request body; @p depth goes to the worker as "davDepth". */
VESKCORE_EXPORT DavJob *davReport(const QUrl &url, const QString &report, const QString &depth, JobFlags flags = DefaultFlags);
}

#endif
