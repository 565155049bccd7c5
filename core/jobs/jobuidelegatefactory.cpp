/*
 * Keeps two process-wide factory pointers and makes delegates from them. The two creation
 * functions read different pointers, so the overload called decides which factory must be
 * installed.
 */
#include "jobuidelegatefactory.h"

namespace
{
// Set once at load time by a user interface library; not owned.
Vesk::JobUiDelegateFactory *s_factory = nullptr;
Vesk::JobUiDelegateFactoryV2 *s_factoryV2 = nullptr;
}

Vesk::JobUiDelegateFactory::JobUiDelegateFactory() = default;

Vesk::JobUiDelegateFactory::~JobUiDelegateFactory() = default;

void Vesk::setDefaultJobUiDelegateFactory(JobUiDelegateFactory *factory)
{
    s_factory = factory;
}

void Vesk::setDefaultJobUiDelegateFactoryV2(JobUiDelegateFactoryV2 *factory)
{
    // The second version derives from the first, so one object fills both slots and serves both
    // creation functions.
    s_factory = factory;
    s_factoryV2 = factory;
}

Vesk::JobUiDelegateFactory *Vesk::defaultJobUiDelegateFactory()
{
    return s_factory;
}

Vesk::JobUiDelegateFactoryV2 *Vesk::defaultJobUiDelegateFactoryV2()
{
    return s_factoryV2;
}

ZJobUiDelegate *Vesk::createDefaultJobUiDelegate()
{
    return s_factory ? s_factory->newJobUiDelegate() : nullptr;
}

ZJobUiDelegate *Vesk::createDefaultJobUiDelegate(ZJobUiDelegate::Flags flags, QWidget *window)
{
    return s_factoryV2 ? s_factoryV2->newJobUiDelegate(flags, window) : nullptr;
}
