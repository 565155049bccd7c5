#ifndef VESK_WIDGETSHANDLERQUESTION_P_H
#define VESK_WIDGETSHANDLERQUESTION_P_H

#include <functional>

class QDialog;
class QObject;
class QWidget;
class ZJob;

namespace Vesk
{
namespace WidgetsHandlerQuestion
{
/**
 * Whether the program can show dialogs at all: widgets exist only under a
 * QApplication (building one in a QCoreApplication or QGuiApplication
 * program aborts it). When not, logs one warning naming @p request. For
 * callers that bring the dialog to the GUI thread themselves.
 */
bool hasWidgets(const char *request);

/**
 * Whether a dialog can be shown here: hasWidgets(), and on the thread of
 * the application object. When not, logs one warning naming @p request.
 */
bool canShowDialogs(const char *request);

/**
 * The window a question of @p job belongs to: the job's own, else
 * @p handlerWindow, else the active window. Windows already destroyed
 * count as none.
 */
QWidget *window(ZJob *job, QWidget *handlerWindow);

/**
 * Ties the answer of @p dialog, a question asked for @p job (may be null)
 * by @p handler, to exactly one outcome:
 * - the dialog finishes: @p answer gets its result code;
 * - the job is destroyed first: nobody waits any more, so the dialog is
 *   closed and nothing is answered;
 * - the dialog is destroyed unanswered (its window went away with it):
 *   @p lost runs, so that the job does not wait for ever.
 * Nothing is answered once @p handler is gone.
 */
void watch(QDialog *dialog, ZJob *job, QObject *handler, const std::function<void(int)> &answer, const std::function<void()> &lost);
}
}

#endif
