#ifndef VESK_SLAVEINTERFACE_H
#define VESK_SLAVEINTERFACE_H

#include "global.h"
#include "metadata.h"
#include "udsentry.h"
#include "veskcore_export.h"

#include <QObject>
#include <QUrl>

#include <memory>

class QHostInfo;

namespace Vesk
{
class Connection;
class SlaveInterfacePrivate;

/**
 * The application-side decoder of one worker's replies.
 *
 * Each reply read from the worker's channel becomes one of the signals
 * below, emitted synchronously from dispatch(); receivers may suspend or
 * resume the channel, or answer, and what follows in the same reply sees
 * the effect. A few handshakes are answered here without involving a
 * job: the end of the MIME-type announcement (unless a receiver
 * suspended the channel to take it over), network requests and host
 * lookups. Message boxes go to the process's message-box relay.
 *
 * While the worker reports no speed of its own, the transfer speed is
 * estimated from the processed sizes, once a second, over a window of
 * up to eight samples.
 */
class VESKCORE_EXPORT SlaveInterface : public QObject
{
    Q_OBJECT

public:
    ~SlaveInterface() override;

    /** The worker's channel; the interface does not take it over. */
    void setConnection(Connection *connection);
    Connection *connection() const;

    /** The offset a transfer resumes at; cleared when the command finishes. */
    void setOffset(filesize_t offset);
    filesize_t offset() const;

    /** Answers canResume(): resume from the offered offset, or start over. */
    void sendResumeAnswer(bool resume);

    /** Resumes the channel suspended for a message box and sends the answer. */
    void sendMessageBoxAnswer(int result);

Q_SIGNALS:
    void data(const QByteArray &data);
    void dataReq();
    void error(int id, const QString &text);
    void connected();
    void finished();
    void slaveStatus(qint64 pid, const QByteArray &protocol, const QString &host, bool connected);
    void listEntries(const Vesk::UDSEntryList &entries);
    void statEntry(const Vesk::UDSEntry &entry);
    void needSubUrlData();
    void canResume(Vesk::filesize_t offset);
    void open();
    void written(Vesk::filesize_t bytes);
    /** Nothing emits it; it exists for receivers. */
    void close();
    void privilegeOperationRequested();
    void metaData(const Vesk::MetaData &metaData);
    void totalSize(Vesk::filesize_t size);
    void processedSize(Vesk::filesize_t size);
    void redirection(const QUrl &url);
    void position(Vesk::filesize_t pos);
    void truncated(Vesk::filesize_t length);
    /** Bytes per second, as the worker reports it or as estimated here. */
    void speed(unsigned long bytesPerSecond);
    void errorPage();
    void mimeType(const QString &type);
    void warning(const QString &text);
    void infoMessage(const QString &text);

protected:
    /** Takes ownership of @p dd, which a subclass may extend. */
    SlaveInterface(SlaveInterfacePrivate &dd, QObject *parent = nullptr);

    /**
     * Handles one message of the channel. False when none could be read
     * (the link is gone) or the reply is unknown: either way the worker
     * is to be treated as dead.
     */
    virtual bool dispatch();
    /** Handles one reply; false only for a code this side does not know. */
    virtual bool dispatch(int cmd, const QByteArray &data);

    /** Suspends the channel and hands the question to the message-box relay. */
    void messageBox(int type, const QString &text, const QString &title, const QString &primaryActionText, const QString &secondaryActionText);
    void messageBox(int type,
                    const QString &text,
                    const QString &title,
                    const QString &primaryActionText,
                    const QString &secondaryActionText,
                    const QString &dontAskAgainName);

    /** Network access is always granted: there is no network manager to ask. */
    void requestNetwork(const QString &host, const QString &workerId);
    void dropNetwork(const QString &host, const QString &workerId);

    std::unique_ptr<SlaveInterfacePrivate> const d_ptr;

protected Q_SLOTS:
    void calcSpeed();

private Q_SLOTS:
    void slotHostInfo(const QHostInfo &info);

private:
    Q_DECLARE_PRIVATE(SlaveInterface)
    Q_DISABLE_COPY(SlaveInterface)
};
}

#endif
