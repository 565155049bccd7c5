#include "zsharedconfig.h"

#include "zconfig_p.h"

#include <QCoreApplication>
#include <QMutex>
#include <QVector>

/**
 * The live shared configurations of one thread. Held by the thread and by
 * each of its configurations, so that a configuration released on another
 * thread, or after its thread's storage is gone, can still unregister.
 */
struct ZSharedConfigRegistry {
    QMutex mutex;
    QVector<ZSharedConfig *> configs;
};

namespace
{
thread_local bool t_threadConfigsGone = false;

struct ThreadConfigs {
    std::shared_ptr<ZSharedConfigRegistry> registry = std::make_shared<ZSharedConfigRegistry>();
    // The application's configuration is read by nearly everything; parsing
    // it again for every short-lived reference would be wasteful.
    ZSharedConfig::Ptr mainConfig;

    ~ThreadConfigs()
    {
        mainConfig.reset();
        t_threadConfigsGone = true;
    }
};

ThreadConfigs &threadConfigs()
{
    static thread_local ThreadConfigs configs;
    return configs;
}

// Takes a reference unless the object is already on its way out.
bool tryRef(ZSharedConfig *config)
{
    int count = config->ref.loadRelaxed();
    while (count > 0) {
        if (config->ref.testAndSetOrdered(count, count + 1, count)) {
            return true;
        }
    }
    return false;
}
}

ZSharedConfig::ZSharedConfig(const QString &fileName, OpenFlags mode, QStandardPaths::StandardLocation type)
    : ZConfig(fileName, mode, type)
{
}

ZSharedConfig::~ZSharedConfig()
{
    if (const auto &registry = d->registry) {
        QMutexLocker locker(&registry->mutex);
        registry->configs.removeOne(this);
    }
}

ZSharedConfig::Ptr ZSharedConfig::openConfig(const QString &fileName, OpenFlags mode, QStandardPaths::StandardLocation type)
{
    const QString name = fileName.isEmpty() ? mainConfigName() : fileName;
    if (t_threadConfigsGone) {
        // Asked for while the thread shuts down: serve, but share nothing.
        return Ptr(new ZSharedConfig(name, mode, type));
    }
    ThreadConfigs &thread = threadConfigs();
    {
        QMutexLocker locker(&thread.registry->mutex);
        for (ZSharedConfig *config : qAsConst(thread.registry->configs)) {
            if (config->d->fileName == name && config->d->mode == mode && config->d->type == type && tryRef(config)) {
                Ptr shared(config);
                config->ref.deref();
                return shared;
            }
        }
    }
    Ptr config(new ZSharedConfig(name, mode, type));
    config->d->registry = thread.registry;
    {
        QMutexLocker locker(&thread.registry->mutex);
        thread.registry->configs.append(config.data());
    }
    if (name == mainConfigName() && mode == FullConfig && type == QStandardPaths::GenericConfigLocation) {
        thread.mainConfig = config;
    }
    return config;
}

ZSharedConfig::Ptr ZSharedConfig::openStateConfig(const QString &fileName)
{
    const QString name = fileName.isEmpty() ? QCoreApplication::applicationName() + QStringLiteral("staterc") : fileName;
    return openConfig(name, SimpleConfig, QStandardPaths::AppDataLocation);
}
