#include "plaindelegates.h"

#include "jobuidelegateextension.h"
#include "jobuidelegatefactory.h"
#include "zjobuidelegate.h"

namespace VeskCommands
{
namespace
{
// A delegate without handlers: a job finds nobody to ask and goes on as
// it would without one (a conflict fails with its text).
class PlainDelegateFactory : public Vesk::JobUiDelegateFactoryV2
{
public:
    ~PlainDelegateFactory() override
    {
        if (Vesk::defaultJobUiDelegateFactoryV2() == this) {
            Vesk::setDefaultJobUiDelegateFactoryV2(nullptr);
        }
    }
    ZJobUiDelegate *newJobUiDelegate() const override
    {
        return new ZJobUiDelegate;
    }
    ZJobUiDelegate *newJobUiDelegate(ZJobUiDelegate::Flags flags, QWidget *) const override
    {
        return new ZJobUiDelegate(flags);
    }
};
}

void installPlainJobUiDelegates()
{
    static PlainDelegateFactory factory;
    Vesk::setDefaultJobUiDelegateFactoryV2(&factory);
    Vesk::setDefaultJobUiDelegateExtension(nullptr);
}
}
