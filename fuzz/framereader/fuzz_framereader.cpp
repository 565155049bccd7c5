// The frame reader of a worker link, fed by a bare socket as a hostile
// peer would feed it: the input is the whole byte stream the peer writes
// before it hangs up. Every input gets a fresh link. The reader must cut
// sound frames out of it, close the link on a broken header and report
// the end of the link, without reading past what was sent.

#include "connectionbackend_p.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "framereader: %s\n", what);
    std::abort();
}
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication app(*argc, *argv);
    // The peer is a bare socket, never a link of this process.
    Vesk::ConnectionBackend::setHandOverEnabled(false);
    return 0;
}

namespace
{
void feed(const uint8_t *data, size_t size)
{
    Vesk::ConnectionBackend listener;
    if (!listener.listenForRemote()) {
        fail("cannot listen");
    }
    QLocalSocket raw;
    raw.connectToServer(listener.address().path());
    if (!raw.waitForConnected(5000)) {
        fail("cannot connect");
    }
    QDeadlineTimer deadline(5000);
    std::unique_ptr<Vesk::ConnectionBackend> accepted;
    while (!accepted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        accepted.reset(listener.nextPendingConnection());
        if (!accepted && deadline.hasExpired()) {
            fail("no connection accepted");
        }
    }

    qint64 framed = 0;
    bool disconnected = false;
    QObject::connect(accepted.get(), &Vesk::ConnectionBackend::commandReceived, [&framed](const Vesk::Task &task) {
        if (task.cmd < 0 || task.cmd > Vesk::ConnectionBackend::MaxCode) {
            fail("code outside the header's range");
        }
        if (task.data.size() >= Vesk::ConnectionBackend::MaxPayloadSize) {
            fail("payload longer than a header can announce");
        }
        framed += Vesk::ConnectionBackend::HeaderSize + task.data.size();
    });
    QObject::connect(accepted.get(), &Vesk::ConnectionBackend::disconnected, [&disconnected] {
        disconnected = true;
    });
    accepted->setSuspended(false);

    raw.write(reinterpret_cast<const char *>(data), qint64(size));
    // The peer hangs up once its bytes are out; the reader must see the
    // end whatever state the stream left it in.
    deadline = QDeadlineTimer(10000);
    while (!disconnected) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (raw.state() == QLocalSocket::ConnectedState && raw.bytesToWrite() == 0) {
            raw.disconnectFromServer();
        }
        if (deadline.hasExpired()) {
            fail("the end of the link was never reported");
        }
    }
    if (framed > qint64(size)) {
        fail("more frames than bytes were sent");
    }
    if (accepted->state() == Vesk::ConnectionBackend::Connected) {
        fail("still connected after the end of the link");
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    feed(data, size);
    // Sockets are deleted late; what an input made is gone when it ends,
    // so that the fuzzer's leak check has nothing to look into.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
