#ifndef VESK_IDLESLAVE_H
#define VESK_IDLESLAVE_H

#include "veskcore_export.h"

#include <QObject>

#include <memory>

class QDateTime;
class QUrl;

namespace Vesk
{
class Connection;
class IdleSlavePrivate;

/**
 * A handle for a worker that waits idle in a pool outside any
 * application: it learns the worker's status, tells whether the worker
 * suits a request, and hands the worker over to an application.
 *
 * The owner attaches the worker's connection to connection(); the status
 * request queued at construction then goes out. The handle deletes
 * itself (on the event loop) once the worker has moved to an
 * application, sends something unexpected, or its link is gone.
 */
class VESKCORE_EXPORT IdleSlave : public QObject
{
    Q_OBJECT

public:
    explicit IdleSlave(QObject *parent = nullptr);
    ~IdleSlave() override;

    /** Sends the worker to the application listening at @p appSocket. */
    void connect(const QString &appSocket);
    void reparseConfiguration();

    qint64 pid() const;
    QString protocol() const;
    bool hasTempAuthorization() const;

    /**
     * Whether the worker may serve @p protocol at @p host: never while it
     * holds a URL; any host when @p host is empty; when @p needConnected,
     * only if it is connected to that host.
     */
    bool match(const QString &protocol, const QString &host, bool needConnected) const;
    /** The worker holds exactly @p url. */
    bool onHold(const QUrl &url) const;
    /** Whole seconds from the handle's creation to @p now. */
    int age(const QDateTime &now) const;

    Connection *connection() const;

Q_SIGNALS:
    void statusUpdate(Vesk::IdleSlave *slave);

private Q_SLOTS:
    void gotInput();

private:
    std::unique_ptr<IdleSlavePrivate> const d;
};
}

#endif
