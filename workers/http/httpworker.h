#ifndef VESK_HTTP_HTTPWORKER_H
#define VESK_HTTP_HTTPWORKER_H

#include "httpresponsereader.h"
#include "workerbase.h"

#include <QByteArray>

class QTcpSocket;

/**
 * The worker of the "http" protocol: plain HTTP/1.1 over TCP, one
 * connection a request ("Connection: close").
 *
 * get() fetches a resource, stat() asks for its header only (HEAD): a
 * file with its size, MIME type and modification time. Redirections go
 * back to the job, which decides whether to follow them. There is no TLS,
 * proxy, cookie, cache or authentication support: requests go straight to
 * the URL's host and answers are taken as they come.
 */
class HttpWorker : public Vesk::WorkerBase
{
public:
    HttpWorker(const QByteArray &poolSocket, const QByteArray &appSocket);
    ~HttpWorker() override;

    Vesk::WorkerResult get(const QUrl &url) override;
    Vesk::WorkerResult stat(const QUrl &url) override;

    /** The most body bytes one data message carries. */
    static constexpr int BlockSize = 64 * 1024;

    /**
     * The request for @p url, or an empty array when the URL cannot be
     * requested safely (no host, or a target that would break the line).
     */
    static QByteArray requestFor(const QUrl &url, HttpResponseReader::Request method, bool reload, const QByteArray &userAgent);

private:
    Vesk::WorkerResult fetch(const QUrl &url, HttpResponseReader::Request method);
    Vesk::WorkerResult connectTo(QTcpSocket &socket, const QUrl &url);
    // What the status of a complete header means: a redirection, an error,
    // or (pass) go on with the body.
    Vesk::WorkerResult answerStatus(const QUrl &url, const HttpResponseReader &reader, bool *done);
};

#endif
