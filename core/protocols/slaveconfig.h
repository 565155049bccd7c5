#ifndef VESK_SLAVECONFIG_H
#define VESK_SLAVECONFIG_H

#include "metadata.h"
#include "veskcore_export.h"

#include <QObject>
#include <QString>

namespace Vesk
{
class SlaveConfigPrivate;

/**
 * The older, exported front of the worker settings: every call acts on
 * the calling thread's settings, exactly as the call of the same name does
 * there.
 *
 * configNeeded() is declared for compatibility and never emitted.
 */
class VESKCORE_EXPORT SlaveConfig : public QObject
{
    Q_OBJECT
public:
    /** The process-wide instance, safe to ask for from any thread; null once destroyed at exit. */
    static SlaveConfig *self();

    SlaveConfig();
    ~SlaveConfig() override;

    void setConfigData(const QString &protocol, const QString &host, const QString &key, const QString &value);
    void setConfigData(const QString &protocol, const QString &host, const MetaData &config);
    MetaData configData(const QString &protocol, const QString &host);
    QString configData(const QString &protocol, const QString &host, const QString &key);
    void reset();

Q_SIGNALS:
    void configNeeded(const QString &protocol, const QString &host);

private:
    Q_DISABLE_COPY(SlaveConfig)
    // Unused; keeps room for private state without changing the class's size.
    SlaveConfigPrivate *const d = nullptr;
};
}

#endif
