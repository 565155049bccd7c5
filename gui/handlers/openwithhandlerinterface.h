#ifndef VESK_OPENWITHHANDLERINTERFACE_H
#define VESK_OPENWITHHANDLERINTERFACE_H

#include "veskgui_export.h"
#include "zservice.h"

#include <QList>
#include <QObject>
#include <QUrl>

class ZJob;

namespace Vesk
{
class OpenWithHandlerInterfacePrivate;

/**
 * Lets the user choose the application that opens some URLs. A front end
 * puts one as a direct child of the jobs' UI delegates; the launching jobs
 * find it with jobUiHandler() and ask through promptUserForApplication().
 *
 * The job connects to the signals before it asks, so an implementation
 * may answer before promptUserForApplication() returns.
 */
class VESKGUI_EXPORT OpenWithHandlerInterface : public QObject
{
    Q_OBJECT

public:
    explicit OpenWithHandlerInterface(QObject *parent = nullptr);
    ~OpenWithHandlerInterface() override;

    /**
     * Asks which application is to open @p urls (of type @p mimeType, empty
     * when unknown) on behalf of @p job, then emits exactly one of
     * serviceSelected(), canceled() or handled(). This default answers
     * canceled() at once.
     */
    virtual void promptUserForApplication(ZJob *job, const QList<QUrl> &urls, const QString &mimeType);

Q_SIGNALS:
    /** The user chose @p service. */
    void serviceSelected(const ZService::Ptr &service);
    /** The user declined to choose. */
    void canceled();
    /** The handler opened the URLs itself; nothing is left to launch. */
    void handled();

private:
    OpenWithHandlerInterfacePrivate *const d = nullptr; // reserved
};
}

#endif
