#ifndef VESK_JOBUIHANDLER_H
#define VESK_JOBUIHANDLER_H

#include "askuseractioninterface.h"
#include "zjobuidelegate.h"

#include <QString>

class ZJob;

namespace Vesk
{
/**
 * The handler of interface @p T (UntrustedProgramHandlerInterface,
 * OpenWithHandlerInterface, OpenOrExecuteFileInterface, ...) that answers
 * the questions of @p job: the first direct child of type @p T of
 * jobUiHandlerDelegate(job); null when there is none. Handlers are never
 * searched for among grandchildren of the delegate.
 */
template<typename T>
T *jobUiHandler(ZJob *job)
{
    ZJobUiDelegate *delegate = jobUiHandlerDelegate(job);
    return delegate ? delegate->findChild<T *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
}

#endif
