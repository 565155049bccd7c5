#ifndef VESK_WORKERCONFIG_H
#define VESK_WORKERCONFIG_H

#include "metadata.h"
#include "veskcore_export.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Vesk
{
class WorkerConfigPrivate;

/**
 * The settings that workers receive with their configuration, one
 * instance per thread.
 *
 * Three layers, each overriding the one before: global settings (the
 * application's "Socks" group and the "<default>" group of "veskslaverc"),
 * the "<default>" group of the protocol's own file ("vesk_<config>rc"), and
 * the groups of a host in that file: "<local>" for a host without a dot,
 * then the host's domain suffixes from the shortest to the whole name.
 * Files are read lazily and never written; setConfigData() adds values at
 * run time on top of the layer it names.
 *
 * Use an instance only on its own thread; each thread gets its own.
 */
class VESKCORE_TESTS_EXPORT WorkerConfig : public QObject
{
    Q_OBJECT
public:
    /** The calling thread's instance, created on first use and destroyed with the thread. */
    static WorkerConfig *self();

    ~WorkerConfig() override;

    /** Stores @p key = @p value at run time, as the one-entry form of the map overload. */
    void setConfigData(const QString &protocol, const QString &host, const QString &key, const QString &value);

    /**
     * Merges @p config at run time into the global settings (empty
     * @p protocol), the protocol's settings (empty @p host) or the host's.
     */
    void setConfigData(const QString &protocol, const QString &host, const MetaData &config);

    /** The merged settings for @p host of @p protocol; an empty host gives global and protocol settings only. */
    MetaData configData(const QString &protocol, const QString &host);

    /** One value of configData(@p protocol, @p host), or an empty string. */
    QString configData(const QString &protocol, const QString &host, const QString &key);

    /** Forgets everything, the values stored at run time included; files are read again when needed. */
    void reset();

    /**
     * Reads the files again when needed, like reset(), but keeps every value
     * stored with setConfigData() on top of the layers it was stored in.
     */
    void reload();

Q_SIGNALS:
    /** The settings of @p host of @p protocol were read for the first time by configData(). */
    void configNeeded(const QString &protocol, const QString &host);

private:
    WorkerConfig();
    std::unique_ptr<WorkerConfigPrivate> const d;
};
}

#endif
