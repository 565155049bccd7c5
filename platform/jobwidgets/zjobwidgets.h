#ifndef ZJOBWIDGETS_H
#define ZJOBWIDGETS_H

#include "brix5jobwidgets_export.h"

class QWidget;
class ZJob;

/**
 * The window a job's dialogs belong to, kept on the job itself as the
 * properties "window" (a guarded pointer: a destroyed window reads as
 * null) and "window-id" (its native id, which jobs hand to their workers),
 * so that subjobs that copy their parent's properties inherit it.
 */
namespace ZJobWidgets
{
/** Records @p widget (null clears both properties). A null @p job does nothing. */
BRIX5JOBWIDGETS_EXPORT void setWindow(ZJob *job, QWidget *widget);
/** The window recorded for @p job, or null when none was or it is gone. */
BRIX5JOBWIDGETS_EXPORT QWidget *window(ZJob *job);
}

#endif
