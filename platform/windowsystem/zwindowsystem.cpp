/*
 * Answers questions about the window system from Qt's platform name, unless a test session is
 * active, which then takes precedence. The test functions write the shared s_fake state and the
 * public ones read it, in both cases under s_fakeLock. Token requests are answered through the
 * single instance's signal.
 */
#include "zwindowsystem.h"
#include "zwindowsystem_p.h"

#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
#include <QMutex>

namespace
{
struct FakeWayland {
    bool active = false;
    quint32 lastSerial = 0;
    QHash<quint32, QString> tokens;
};

// Not recursive, so no function here may call another one that locks while holding it.
QMutex s_fakeLock;
FakeWayland s_fake;
}

ZWindowSystem::ZWindowSystem(QObject *parent)
    : QObject(parent)
{
}

ZWindowSystem *ZWindowSystem::self()
{
    static ZWindowSystem instance;
    return &instance;
}

bool ZWindowSystem::isPlatformWayland()
{
    {
        QMutexLocker locker(&s_fakeLock);
        if (s_fake.active) {
            return true;
        }
    }
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool ZWindowSystem::isPlatformX11()
{
    // Wayland is asked first because a test session can be active while the real platform is xcb.
    return !isPlatformWayland() && QGuiApplication::platformName() == QLatin1String("xcb");
}

quint32 ZWindowSystem::lastInputSerial(QWindow *window)
{
    Q_UNUSED(window)
    QMutexLocker locker(&s_fakeLock);
    return s_fake.active ? s_fake.lastSerial : 0;
}

void ZWindowSystem::requestXdgActivationToken(QWindow *window, quint32 serial, const QString &appId)
{
    Q_UNUSED(window)
    Q_UNUSED(appId)
    // No compositor protocol is spoken here: without a test session the
    // answer is an empty token, which callers take as "none".
    QString token;
    {
        QMutexLocker locker(&s_fakeLock);
        if (s_fake.active) {
            // Read at the time of the request, so a later setToken() or reset() does not alter
            // this answer. A serial without a token gives a null string.
            token = s_fake.tokens.value(serial);
        }
    }
    ZWindowSystem *system = self();
    // Queued, so the signal comes after this call has returned and a caller may connect to it even
    // after asking. It is delivered in the thread the instance belongs to, which needs a running
    // event loop.
    QMetaObject::invokeMethod(
        system,
        [system, serial, token] {
            Q_EMIT system->xdgActivationTokenArrived(int(serial), token);
        },
        Qt::QueuedConnection);
}

namespace ZWindowSystemTesting
{
void setWayland(bool wayland)
{
    QMutexLocker locker(&s_fakeLock);
    s_fake.active = wayland;
}

void setLastInputSerial(quint32 serial)
{
    QMutexLocker locker(&s_fakeLock);
    // Takes effect only while setWayland(true) holds; otherwise lastInputSerial() still returns 0.
    s_fake.lastSerial = serial;
}

void setToken(quint32 serial, const QString &token)
{
    QMutexLocker locker(&s_fakeLock);
    s_fake.tokens.insert(serial, token);
}

void reset()
{
    QMutexLocker locker(&s_fakeLock);
    s_fake = FakeWayland();
}
}
