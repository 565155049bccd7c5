#ifndef ZDIRLISTER_H
#define ZDIRLISTER_H

#include "veskwidgets_export.h"
#include "zcoredirlister.h"

#include <memory>

class QWidget;
class ZDirListerPrivate;

/**
 * A directory lister whose list jobs belong to a window: the questions and
 * progress of each job it starts are attached to the main window, or else
 * to the window given for error handling. Listing, caching and filtering
 * are the core lister's.
 */
class VESKWIDGETS_EXPORT ZDirLister : public ZCoreDirLister
{
    Q_OBJECT
    Q_PROPERTY(bool autoErrorHandlingEnabled READ autoErrorHandlingEnabled)

public:
    explicit ZDirLister(QObject *parent = nullptr);
    ~ZDirLister() override;

    bool autoErrorHandlingEnabled() const;
    using ZCoreDirLister::setAutoErrorHandlingEnabled;
    /** Turns automatic error handling on or off; @p parent is the window errors belong to. */
    void setAutoErrorHandlingEnabled(bool enable, QWidget *parent);

    /** The window list jobs belong to; it wins over the error window. */
    void setMainWindow(QWidget *window);
    QWidget *mainWindow();

    void handleError(Vesk::Job *job) override;
    void handleErrorMessage(const QString &message) override;

protected:
    void jobStarted(Vesk::ListJob *job) override;

private:
    std::unique_ptr<ZDirListerPrivate> const d;
};

#endif
