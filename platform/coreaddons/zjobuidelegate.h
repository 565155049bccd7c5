#ifndef ZJOBUIDELEGATE_H
#define ZJOBUIDELEGATE_H

#include "brix5coreaddons_export.h"

#include <QObject>

#include <memory>

class ZJob;
class ZJobUiDelegatePrivate;

/**
 * What a job shows of itself to the user. A delegate serves one job, which
 * owns it (ZJob::setUiDelegate). This base shows nothing; delegates of the
 * widget libraries override showErrorMessage() and slotWarning().
 */
class BRIX5COREADDONS_EXPORT ZJobUiDelegate : public QObject
{
    Q_OBJECT

public:
    enum Flag {
        AutoHandlingDisabled = 0,
        AutoErrorHandlingEnabled = 1,
        AutoWarningHandlingEnabled = 2,
        AutoHandlingEnabled = AutoErrorHandlingEnabled | AutoWarningHandlingEnabled,
    };
    Q_DECLARE_FLAGS(Flags, Flag)
    Q_FLAG(Flags)

    explicit ZJobUiDelegate(Flags flags = {});
    ~ZJobUiDelegate() override;

    /** The job this delegate serves, or null. */
    ZJob *job() const;

    /**
     * Shows the job's error to the user. The job calls it after its result
     * when it failed (a kill is no failure) and automatic error handling is
     * on. The default does nothing.
     */
    virtual void showErrorMessage();

    void setAutoErrorHandlingEnabled(bool enable);
    bool isAutoErrorHandlingEnabled() const;

    /** While on, the job's warnings reach slotWarning(). */
    void setAutoWarningHandlingEnabled(bool enable);
    bool isAutoWarningHandlingEnabled() const;

protected:
    /**
     * Binds this delegate to @p job (called by ZJob::setUiDelegate); false
     * when it already serves another job. Overrides call this base version.
     */
    virtual bool setJob(ZJob *job);

protected Q_SLOTS:
    /** Shows a warning of the job. The default does nothing. */
    virtual void slotWarning(ZJob *job, const QString &plain, const QString &rich);

private:
    friend class ZJob;
    std::unique_ptr<ZJobUiDelegatePrivate> const d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZJobUiDelegate::Flags)

#endif
