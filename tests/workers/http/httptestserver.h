#ifndef VESKTEST_HTTPTESTSERVER_H
#define VESKTEST_HTTPTESTSERVER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <functional>

class QSemaphore;

/**
 * A small HTTP server on 127.0.0.1 for the suites of the "http" worker
 * and its users: it serves the files of a folder, answers scripted paths
 * with exactly the bytes a test gives (in pieces, with pauses, or never
 * closing), and records every request it took.
 *
 * It runs on a thread of its own, so that a test may block on a worker
 * link (or run jobs) meanwhile.
 */
class HttpTestServer : public QThread
{
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;
        /** The request head as it came. */
        QByteArray raw;

        /** The value of the first field named @p name (any case); null when absent. */
        QByteArray header(const QByteArray &name) const;
    };

    /** What to send back for one request. */
    struct Answer {
        /** Sent one after another, @p pauseMs apart. */
        QList<QByteArray> pieces;
        int pauseMs = 0;
        /** After the last piece: close the connection, or stay silent until the client goes. */
        bool close = true;
    };

    HttpTestServer();
    /** Stops the server and its thread. */
    ~HttpTestServer() override;

    /** Starts listening; false when it could not. */
    bool start();
    quint16 port() const;
    /** "http://127.0.0.1:<port><path>". */
    QUrl url(const QString &path) const;

    /** Serves GET and HEAD for the files below @p folder, with Content-Type, Content-Length and Last-Modified. */
    void setRoot(const QString &folder);
    /** Answers requests for @p target (path and query, as sent) with @p answer instead. */
    void script(const QByteArray &target, const Answer &answer);
    /** script() with one piece. */
    void script(const QByteArray &target, const QByteArray &response);

    int requestCount() const;
    QList<Request> requests() const;
    /** Requests for @p target so far. */
    int requestCount(const QByteArray &target) const;

    /** A whole response: status line, the given fields, Content-Length and the body. */
    static QByteArray response(int status, const QByteArray &reason, const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = QByteArray());

    /** A port on 127.0.0.1 where nothing listens (as far as a test can tell). */
    static quint16 closedPort();

protected:
    void run() override;

private:
    friend class HttpTestConnection;
    Answer answerFor(const Request &request) const;
    void record(const Request &request);

    QSemaphore *m_ready = nullptr;
    std::atomic<int> m_port{0};
    mutable QMutex m_lock;
    QString m_root;
    QHash<QByteArray, Answer> m_scripts;
    QList<Request> m_requests;
};

#endif
