/*
 * Forwards each call to the calling thread's WorkerConfig, looked up anew every time because the
 * one shared object serves all threads and holds no settings itself.
 */
#include "slaveconfig.h"

#include "workerconfig.h"

namespace Vesk
{
Q_GLOBAL_STATIC(SlaveConfig, s_slaveConfig)

SlaveConfig *SlaveConfig::self()
{
    return s_slaveConfig();
}

SlaveConfig::SlaveConfig() = default;
SlaveConfig::~SlaveConfig() = default;

void SlaveConfig::setConfigData(const QString &protocol, const QString &host, const QString &key, const QString &value)
{
    // Null once the per-thread storage is destroyed at exit; the value is then silently dropped.
    if (WorkerConfig *config = WorkerConfig::self()) {
        config->setConfigData(protocol, host, key, value);
    }
}

void SlaveConfig::setConfigData(const QString &protocol, const QString &host, const MetaData &config)
{
    if (WorkerConfig *workerConfig = WorkerConfig::self()) {
        workerConfig->setConfigData(protocol, host, config);
    }
}

MetaData SlaveConfig::configData(const QString &protocol, const QString &host)
{
    WorkerConfig *config = WorkerConfig::self();
    return config ? config->configData(protocol, host) : MetaData();
}

QString SlaveConfig::configData(const QString &protocol, const QString &host, const QString &key)
{
    WorkerConfig *config = WorkerConfig::self();
    // A null string here means either no such key or no storage left.
    return config ? config->configData(protocol, host, key) : QString();
}

void SlaveConfig::reset()
{
    // Other threads keep their run-time values, since each has its own WorkerConfig.
    if (WorkerConfig *config = WorkerConfig::self()) {
        config->reset();
    }
}
}
