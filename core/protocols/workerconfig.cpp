#include "workerconfig.h"

#include "zprotocolinfo.h"
#include "zprotocolmanager_p.h"

#include <zconfig.h>
#include <zsharedconfig.h>

#include <QHash>
#include <QThreadStorage>

namespace Vesk
{
namespace
{
// Values stored with setConfigData(), kept apart from what the files gave
// so that the files can be read again without losing them.
struct RunTimeValues {
    MetaData global;
    QHash<QString, MetaData> protocols;
    QHash<QString, QHash<QString, MetaData>> hosts;
};
}

class WorkerConfigProtocol
{
public:
    MetaData global;
    // One entry for every host asked for: its file groups merged, then the
    // values stored at run time.
    QHash<QString, MetaData> host;
    std::unique_ptr<ZConfig> configFile;
};

class WorkerConfigPrivate
{
public:
    ~WorkerConfigPrivate()
    {
        qDeleteAll(protocol);
    }

    void readGlobalConfig();
    void dropProtocolRecords();
    WorkerConfigProtocol *findProtocolConfig(const QString &protocol);
    void readHostConfig(const QString &protocol, WorkerConfigProtocol *record, const QString &host);

    MetaData global;
    QHash<QString, WorkerConfigProtocol *> protocol;
    RunTimeValues runTime;
};

void WorkerConfigPrivate::readGlobalConfig()
{
    global.clear();
    global += ZSharedConfig::openConfig()->entryMap(QStringLiteral("Socks"));
    global += ZProtocolManagerPrivate::entryMap(QStringLiteral("<default>"));
    global += runTime.global;
}

void WorkerConfigPrivate::dropProtocolRecords()
{
    qDeleteAll(protocol);
    protocol.clear();
}

WorkerConfigProtocol *WorkerConfigPrivate::findProtocolConfig(const QString &protocolName)
{
    WorkerConfigProtocol *record = protocol.value(protocolName);
    if (!record) {
        record = new WorkerConfigProtocol;
        // An unknown protocol has no file name: the configuration then
        // lives in memory only and has no entries.
        record->configFile.reset(new ZConfig(ZProtocolInfo::config(protocolName), ZConfig::NoGlobals));
        protocol.insert(protocolName, record);
        record->global += record->configFile->entryMap(QStringLiteral("<default>"));
        record->global += runTime.protocols.value(protocolName);
    }
    return record;
}

void WorkerConfigPrivate::readHostConfig(const QString &protocolName, WorkerConfigProtocol *record, const QString &host)
{
    MetaData &hostConfig = record->host[host];
    hostConfig.clear();
    ZConfig *file = record->configFile.get();

    if (!host.contains(QLatin1Char('.')) && file->hasGroup(QStringLiteral("<local>"))) {
        hostConfig += file->entryMap(QStringLiteral("<local>"));
    }

    // From the last label to the whole name, so that the longest match wins.
    int pos = 0;
    do {
        pos = host.lastIndexOf(QLatin1Char('.'), pos - 1);
        const QString domain = (pos < 0 ? host : host.mid(pos + 1)).toLower();
        // A trailing dot would name the empty group, which is "<default>".
        if (!domain.isEmpty() && file->hasGroup(domain)) {
            hostConfig += file->entryMap(domain);
        }
    } while (pos > 0);

    hostConfig += runTime.hosts.value(protocolName).value(host);
}

Q_GLOBAL_STATIC(QThreadStorage<WorkerConfig *>, s_workerConfigs)

WorkerConfig *WorkerConfig::self()
{
    QThreadStorage<WorkerConfig *> *storage = s_workerConfigs();
    if (!storage) {
        return nullptr;
    }
    if (!storage->hasLocalData()) {
        storage->setLocalData(new WorkerConfig);
    }
    return storage->localData();
}

WorkerConfig::WorkerConfig()
    : d(new WorkerConfigPrivate)
{
    d->readGlobalConfig();
}

WorkerConfig::~WorkerConfig() = default;

void WorkerConfig::setConfigData(const QString &protocol, const QString &host, const QString &key, const QString &value)
{
    MetaData config;
    config.insert(key, value);
    setConfigData(protocol, host, config);
}

void WorkerConfig::setConfigData(const QString &protocol, const QString &host, const MetaData &config)
{
    if (protocol.isEmpty()) {
        d->runTime.global += config;
        d->global += config;
        return;
    }
    WorkerConfigProtocol *record = d->findProtocolConfig(protocol);
    if (host.isEmpty()) {
        d->runTime.protocols[protocol] += config;
        record->global += config;
        return;
    }
    d->runTime.hosts[protocol][host] += config;
    auto it = record->host.find(host);
    if (it == record->host.end()) {
        // The run-time values are merged in as part of the reading.
        d->readHostConfig(protocol, record, host);
    } else {
        *it += config;
    }
}

MetaData WorkerConfig::configData(const QString &protocol, const QString &host)
{
    MetaData config = d->global;
    WorkerConfigProtocol *record = d->findProtocolConfig(protocol);
    config += record->global;
    if (host.isEmpty()) {
        return config;
    }
    if (!record->host.contains(host)) {
        d->readHostConfig(protocol, record, host);
        Q_EMIT configNeeded(protocol, host);
        // A receiver may have stored values for the host, or reset everything.
        record = d->protocol.value(protocol);
        if (!record) {
            return config;
        }
    }
    config += record->host.value(host);
    return config;
}

QString WorkerConfig::configData(const QString &protocol, const QString &host, const QString &key)
{
    return configData(protocol, host).value(key);
}

void WorkerConfig::reset()
{
    d->runTime = RunTimeValues();
    d->dropProtocolRecords();
    d->readGlobalConfig();
}

void WorkerConfig::reload()
{
    d->dropProtocolRecords();
    d->readGlobalConfig();
}
}
