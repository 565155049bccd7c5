#ifndef VESK_JOBUIDELEGATE_P_H
#define VESK_JOBUIDELEGATE_P_H

#include "jobuidelegatefactory.h"
#include "veskwidgets_export.h"

#include <QList>
#include <QPointer>

class QObject;

namespace Vesk
{
class AskUserActionInterface;
class JobUiDelegate;
class OpenOrExecuteFileInterface;
class OpenWithHandlerInterface;
class UntrustedProgramHandlerInterface;

class JobUiDelegatePrivate
{
public:
    /**
     * Adopts @p ifaces as children of @p q, each serving the first handler
     * interface it implements, and makes the library's widget handler for
     * every interface still without one.
     */
    JobUiDelegatePrivate(JobUiDelegate *q, const QList<QObject *> &ifaces);

    // Children of the delegate; guarded because an application may delete
    // a handler it gave before the delegate goes.
    QPointer<UntrustedProgramHandlerInterface> untrusted;
    QPointer<OpenWithHandlerInterface> openWith;
    QPointer<OpenOrExecuteFileInterface> openOrExecute;
    QPointer<AskUserActionInterface> askUser;
};

/**
 * The factory that loading the library installs as the default (both
 * versions): every job made by the core library's factory functions gets
 * a new Vesk::JobUiDelegate from it. Destroying it (at unload) takes it
 * out of the core library again.
 */
class VESKWIDGETS_TESTS_EXPORT VeskWidgetJobUiDelegateFactory : public JobUiDelegateFactoryV2
{
public:
    VeskWidgetJobUiDelegateFactory();
    ~VeskWidgetJobUiDelegateFactory() override;

    ZJobUiDelegate *newJobUiDelegate() const override;
    ZJobUiDelegate *newJobUiDelegate(ZJobUiDelegate::Flags flags, QWidget *window) const override;
};

/** Installs the library's factory and static delegate; run once when the library is loaded. */
void registerWidgetJobUiDelegate();
}

#endif
