#ifndef VESK_JOBUIDELEGATEFACTORY_H
#define VESK_JOBUIDELEGATEFACTORY_H

#include "veskcore_export.h"
#include "zjobuidelegate.h"

class QWidget;

namespace Vesk
{
/**
 * Makes the UI delegate that every job built by a core factory function
 * receives. A user interface library installs one at load time; without
 * it jobs run without a delegate and ask workers not to prompt.
 */
class VESKCORE_EXPORT JobUiDelegateFactory
{
public:
    JobUiDelegateFactory();
    virtual ~JobUiDelegateFactory();

    /** A new delegate, owned by the caller. */
    virtual ZJobUiDelegate *newJobUiDelegate() const = 0;

private:
    Q_DISABLE_COPY(JobUiDelegateFactory)
    void *d = nullptr; // reserved
};

/** A factory that also takes the delegate's flags and window. */
class VESKCORE_EXPORT JobUiDelegateFactoryV2 : public JobUiDelegateFactory
{
public:
    using JobUiDelegateFactory::newJobUiDelegate;
    virtual ZJobUiDelegate *newJobUiDelegate(ZJobUiDelegate::Flags flags, QWidget *window) const = 0;
};

/** Sets the factory only; an earlier second-version factory stays. */
VESKCORE_EXPORT void setDefaultJobUiDelegateFactory(JobUiDelegateFactory *factory);
/** Sets both the factory and the second-version factory. */
VESKCORE_EXPORT void setDefaultJobUiDelegateFactoryV2(JobUiDelegateFactoryV2 *factory);
VESKCORE_EXPORT JobUiDelegateFactory *defaultJobUiDelegateFactory();
VESKCORE_EXPORT JobUiDelegateFactoryV2 *defaultJobUiDelegateFactoryV2();

/** A delegate from the installed factory, or null; the caller owns it. */
VESKCORE_EXPORT ZJobUiDelegate *createDefaultJobUiDelegate();
/** A delegate from the installed second-version factory, or null. */
VESKCORE_EXPORT ZJobUiDelegate *createDefaultJobUiDelegate(ZJobUiDelegate::Flags flags, QWidget *window);
}

#endif
