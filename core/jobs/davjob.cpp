/*
 * Runs WebDAV requests as transfer jobs with an XML body and turns the reply into a DOM document.
 * The free functions choose a method number and a body and go through createJob(); the constructor
 * then packs command, URL, method and body length for the worker. Incoming data gathers in a
 * buffer that is parsed when the transfer finishes, whereas on a redirect the data is dropped and
 * the packed arguments are rewritten for the new URL. The constructor and slotFinished() share the
 * layout of these arguments, so both must change together.
 */
#include "davjob.h"
#include "davjob_p.h"

#include "jobtracker.h"
#include "jobuidelegatefactory.h"
#include "zjobtrackerinterface.h"

#include <QDataStream>
#include <QDomDocument>

namespace Vesk
{
namespace
{
// Method numbers of the worker's HTTP methods.
constexpr int MethodPropFind = 6;
constexpr int MethodPropPatch = 7;
constexpr int MethodSearch = 13;
constexpr int MethodReport = 18;

const QString &davNamespace()
{
    static const QString name = QStringLiteral("DAV:");
    return name;
}
}

DavJob *DavJobPrivate::createJob(const QUrl &url, int method, const QString &request, JobFlags flags)
{
    auto *job = new DavJob(*new DavJobPrivate(url), method, request);
    job->setUiDelegate(createDefaultJobUiDelegate());
    if (!(flags & HideProgress)) {
        if (ZJobTrackerInterface *tracker = getJobTracker()) {
            tracker->registerJob(job);
        }
    }
    return job;
}

bool DavJobPrivate::redirectionPending() const
{
    Q_Q(const DavJob);
    return !m_redirectionURL.isEmpty() && m_redirectionURL.isValid() && !q->error() && m_redirectionHandlingEnabled;
}

DavJob::DavJob(DavJobPrivate &dd, int method, const QString &request)
    : TransferJob(dd)
{
    Q_D(DavJob);
    QDataStream stream(&d->m_packedArgs, QIODevice::WriteOnly);
    stream << DavJobPrivate::DavCommand << d->m_url << qint32(method);

    if (request.isEmpty()) {
        stream << qint64(-1);
        return;
    }
    // The declaration is added here, so a request must not bring its own: XML allows one only at
    // the very start.
    QByteArray body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") + request.toUtf8();
    // A serialised document ends with a line feed, which the request
    // leaves out; any other last character belongs to the request.
    if (body.endsWith('\n')) {
        body.chop(1);
    }
    d->staticData = body;
    // slotFinished() restores the body from this copy, so a request sent again has all of it even
    // if staticData was used up.
    d->savedStaticData = body;
    // Counted in UTF-8 bytes after the cut: the declaration and its line break take 40, so a
    // four-byte request followed by a line feed gives 44.
    stream << qint64(body.size());
}

DavJob::~DavJob() = default;

QDomDocument &DavJob::response()
{
    return d_func()->m_response;
}

QByteArray DavJob::responseData() const
{
    return d_func()->str_response;
}

void DavJob::slotData(const QByteArray &data)
{
    Q_D(DavJob);
    // The buffer is only appended to, so the body that comes with a redirect would otherwise stand
    // in front of the real answer.
    if (!d->redirectionPending()) {
        d->str_response.append(data);
    }
}

void DavJob::slotFinished()
{
    Q_D(DavJob);
    if (d->redirectionPending() && d->m_command == CMD_SPECIAL) {
        QDataStream in(d->m_packedArgs);
        qint32 command = 0;
        QUrl url;
        qint32 method = 0;
        qint64 length = -1;
        in >> command >> url >> method >> length;
        // Every method goes to the new URL: sent to the old one again it
        // would only be redirected again, up to the cycle limit.
        if (in.status() == QDataStream::Ok && command == DavJobPrivate::DavCommand) {
            QByteArray packed;
            QDataStream out(&packed, QIODevice::WriteOnly);
            // Only the URL is replaced; order and integer widths must stay as they were, since the
            // stream holds no field names. If reading failed, the old arguments remain.
            out << command << d->m_redirectionURL << method << length;
            d->m_packedArgs = packed;
        }
    } else {
        d->m_response = QDomDocument();
        // An empty or malformed reply fails to parse; its raw text is then wrapped in an
        // error-report element, so that callers still find a document with a root.
        if (!d->m_response.setContent(d->str_response, true)) {
            d->m_response = QDomDocument();
            QDomElement report = d->m_response.createElementNS(davNamespace(), QStringLiteral("error-report"));
            d->m_response.appendChild(report);
            QDomElement offending = d->m_response.createElementNS(davNamespace(), QStringLiteral("offending-response"));
            offending.appendChild(d->m_response.createTextNode(QString::fromUtf8(d->str_response)));
            report.appendChild(offending);
        }
    }

    TransferJob::slotFinished();
    d->staticData = d->savedStaticData;
}

DavJob *davPropFind(const QUrl &url, const QString &properties, const QString &depth, JobFlags flags)
{
    DavJob *job = DavJobPrivate::createJob(url, MethodPropFind, properties, flags);
    job->addMetaData(QStringLiteral("davDepth"), depth);
    return job;
}

DavJob *davPropFind(const QUrl &url, const QDomDocument &properties, const QString &depth, JobFlags flags)
{
    return davPropFind(url, properties.toString(1), depth, flags);
}

DavJob *davPropPatch(const QUrl &url, const QString &properties, JobFlags flags)
{
    return DavJobPrivate::createJob(url, MethodPropPatch, properties, flags);
}

DavJob *davPropPatch(const QUrl &url, const QDomDocument &properties, JobFlags flags)
{
    return davPropPatch(url, properties.toString(1), flags);
}

DavJob *davSearch(const QUrl &url, const QString &nsURI, const QString &qName, const QString &query, JobFlags flags)
{
    QDomDocument document;
    QDomElement searchRequest = document.createElementNS(davNamespace(), QStringLiteral("searchrequest"));
    QDomElement searchElement = document.createElementNS(nsURI, qName);
    // As a text node the query is escaped when written: an ampersand in it goes out as an entity,
    // and it cannot add elements of its own.
    searchElement.appendChild(document.createTextNode(query));
    searchRequest.appendChild(searchElement);
    document.appendChild(searchRequest);
    return DavJobPrivate::createJob(url, MethodSearch, document.toString(1), flags);
}

DavJob *davReport(const QUrl &url, const QString &report, const QString &depth, JobFlags flags)
{
    DavJob *job = DavJobPrivate::createJob(url, MethodReport, report, flags);
    job->addMetaData(QStringLiteral("davDepth"), depth);
    return job;
}
}
