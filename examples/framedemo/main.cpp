// Shows the lowest layer at work: an application-side listening end and a
// worker-side channel exchange one framed message over a real local
// socket, and a file's entry travels in it and is read back.

#include "commands.h"
#include "connection_p.h"
#include "connectionserver.h"
#include "udsentry.h"
#include "workerprotocol_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/stat.h>

namespace
{
// One stream serves main() and its handlers, so their lines share a buffer and stay in order; the
// Qt::endl at the end of a line flushes it.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// What the channel writes before the payload, for the reader of the demo.
QByteArray frameHeader(int length, int code)
{
    // Six hex digits, an underscore, two hex digits and another underscore make ten bytes; the
    // terminating zero fits in the buffer but is not returned. Length 300 with code 105 gives "
    // 12c_69_".
    char header[12];
    qsnprintf(header, sizeof(header), "%6x_%2x_", unsigned(length), unsigned(code));
    return QByteArray(header, 10);
}

QString printable(const QByteArray &bytes)
{
    QString text;
    for (char c : bytes) {
        // Bytes outside 0x20 to 0x7e become dots, so the text keeps one character per byte and
        // cannot disturb the terminal.
        text += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QLatin1Char('.');
    }
    return text;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vesk-framedemo"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hello.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("Hello, workers!\n") < 0) {
        out() << "cannot write " << path << Qt::endl;
        return 1;
    }
    // Closing flushes the buffered text; lstat() below could otherwise report a size smaller than
    // the 16 bytes written.
    file.close();

    struct stat buff;
    if (::lstat(QFile::encodeName(path).constData(), &buff) != 0) {
        out() << "cannot stat " << path << Qt::endl;
        return 1;
    }
    const Vesk::UDSEntry sent(buff, QStringLiteral("hello.txt"));
    const QByteArray payload = Vesk::WorkerProtocol::packEntry(sent);

    Vesk::ConnectionServer server;
    server.listenForRemote();
    // The worker needs the server's address to connect, so a failed listen has to end the program
    // here.
    if (!server.isListening()) {
        out() << "cannot listen in the runtime folder" << Qt::endl;
        return 1;
    }
    out() << "application listens on " << server.address().toString() << Qt::endl;

    // The worker end connects and queues its reply before the link is up.
    Vesk::Connection worker;
    worker.connectToRemote(server.address());
    worker.send(Vesk::MSG_STAT_ENTRY, payload);
    out() << "worker sends MSG_STAT_ENTRY (" << Vesk::MSG_STAT_ENTRY << ") with " << payload.size() << " payload bytes; header \""
          << printable(frameHeader(payload.size(), Vesk::MSG_STAT_ENTRY)) << "\"" << Qt::endl;

    // Failure is the starting value, and only an equal entry changes it to 0. The handlers capture
    // this and other locals by reference, which works because main() stays inside app.exec() while
    // they run.
    int status = 1;
    Vesk::Connection *application = nullptr;
    QObject::connect(&server, &Vesk::ConnectionServer::newConnection, &app, [&] {
        // The application object is the parent and deletes this connection when main() ends.
        application = new Vesk::Connection(&app);
        server.setNextPendingConnection(application);
        QObject::connect(application, &Vesk::Connection::readyRead, &app, [&] {
            int cmd = 0;
            QByteArray data;
            // With no message to unpack, the handler returns and the event loop goes on until
            // another readyRead or the timeout.
            if (application->read(&cmd, data) < 0) {
                return;
            }
            Vesk::UDSEntry received;
            // The code is tested first, so the payload is unpacked only if it is announced as a
            // stat entry; a payload that fails to unpack ends the demo the same way as a wrong
            // code.
            if (cmd != Vesk::MSG_STAT_ENTRY || !Vesk::WorkerProtocol::unpackEntry(data, received)) {
                out() << "unexpected message " << cmd << Qt::endl;
                app.exit(1);
                return;
            }
            out() << "application received code " << cmd << ", " << data.size() << " bytes, " << received.count() << " fields:" << Qt::endl;
            out() << "  name  " << received.stringValue(Vesk::UDSEntry::UDS_NAME) << Qt::endl;
            out() << "  size  " << received.numberValue(Vesk::UDSEntry::UDS_SIZE) << Qt::endl;
            // Base 8 is the usual notation for file modes: 420 prints as 644.
            out() << "  mode  " << QString::number(received.numberValue(Vesk::UDSEntry::UDS_ACCESS), 8) << Qt::endl;
            out() << "  mtime "
                  << QDateTime::fromSecsSinceEpoch(received.numberValue(Vesk::UDSEntry::UDS_MODIFICATION_TIME)).toString(Qt::ISODate)
                  << Qt::endl;
            // Compares the whole entries, not just the four fields printed above.
            const bool same = received == sent;
            out() << (same ? "the entry read back equals the entry sent" : "the entry read back DIFFERS from the entry sent") << Qt::endl;
            status = same ? 0 : 1;
            app.exit(status);
        });
    });

    // Keeps the demo from waiting forever; status is still 1 if this fires before a message has
    // been handled.
    QTimer::singleShot(10000, &app, [&] {
        out() << "no frame arrived within 10 s" << Qt::endl;
        app.exit(1);
    });
    // The handlers run from this loop, and the result reaches the return below through status.
    app.exec();
    return status;
}
