#ifndef ZWINDOWSYSTEM_H
#define ZWINDOWSYSTEM_H

#include "brix5windowsystem_export.h"

#include <QObject>

class QWindow;

/**
 * What programs need of the window system to start other programs: whether
 * it is Wayland, the serial of the last input event and activation tokens,
 * which let a started program take the focus.
 *
 * Every token request is answered by xdgActivationTokenArrived(), on a
 * later turn of the event loop, with an empty token when the window system
 * gives none, so nobody waits for a token for ever.
 */
class BRIX5WINDOWSYSTEM_EXPORT ZWindowSystem : public QObject
{
    Q_OBJECT
public:
    static ZWindowSystem *self();

    static bool isPlatformWayland();
    static bool isPlatformX11();

    // The serial of the last input event the window received; 0 when unknown.
    static quint32 lastInputSerial(QWindow *window);
    // Asks for an activation token for the application @p appId, on behalf
    // of the input event @p serial of @p window.
    static void requestXdgActivationToken(QWindow *window, quint32 serial, const QString &appId);

Q_SIGNALS:
    void xdgActivationTokenArrived(int serial, const QString &token);

private:
    explicit ZWindowSystem(QObject *parent = nullptr);
};

#endif
