/*
 * Makes objects by interface name from the classes a plug-in has registered. The order of
 * registration matters, since both lookups call the function of the first class that fits.
 * loadFactory() turns plug-in metadata into a factory and stores that metadata in it, from where
 * it is passed on to each object made; a factory used without that step passes on invalid
 * metadata.
 */
#include "zpluginfactory.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPluginLoader>
#include <QVector>

namespace
{
Q_LOGGING_CATEGORY(ZPLUGINFACTORY_LOG, "brix.coreaddons.pluginfactory", QtWarningMsg)

struct Registration {
    const QMetaObject *metaObject;
    ZPluginFactory::CreateInstanceFunction function;
    QString keyword;
};

// Walks from the class itself up to the root and compares whole class names, so a class also
// matches its own name.
bool derivesFrom(const QMetaObject *metaObject, const char *className)
{
    for (; metaObject; metaObject = metaObject->superClass()) {
        if (qstrcmp(metaObject->className(), className) == 0) {
            return true;
        }
    }
    return false;
}
}

class ZPluginFactoryPrivate
{
public:
    ZPluginMetaData metaData;
    QVector<Registration> registrations;
};

ZPluginFactory::ZPluginFactory(QObject *parent)
    : QObject(parent)
    , d(new ZPluginFactoryPrivate)
{
}

ZPluginFactory::~ZPluginFactory() = default;

ZPluginMetaData ZPluginFactory::metaData() const
{
    return d->metaData;
}

void ZPluginFactory::setMetaData(const ZPluginMetaData &metaData)
{
    d->metaData = metaData;
}

void ZPluginFactory::registerPlugin(const QMetaObject *metaObject, CreateInstanceFunction function)
{
    // An incomplete entry is dropped without a message, so the lookups can call the function
    // unchecked.
    if (!metaObject || !function) {
        return;
    }
    d->registrations.append(Registration{metaObject, function, QString()});
}

void ZPluginFactory::registerPlugin(const QString &keyword, const QMetaObject *metaObject, CreateInstanceFunction function)
{
    if (!metaObject || !function) {
        return;
    }
    d->registrations.append(Registration{metaObject, function, keyword});
}

QObject *ZPluginFactory::create(const char *interfaceName, QObject *parent, const QVariantList &args)
{
    for (const Registration &registration : qAsConst(d->registrations)) {
        if (derivesFrom(registration.metaObject, interfaceName)) {
            return registration.function(parent, d->metaData, args);
        }
    }
    return nullptr;
}

QObject *ZPluginFactory::createWithKeyword(const char *interfaceName, const QString &keyword, QObject *parent, const QVariantList &args)
{
    // Goes through the virtual create(), so a subclass that overrides it also answers requests
    // with an empty keyword.
    if (keyword.isEmpty()) {
        return create(interfaceName, parent, args);
    }
    for (const Registration &registration : qAsConst(d->registrations)) {
        // A class with the right keyword but another interface is passed over, so one keyword may
        // serve several interfaces.
        if (registration.keyword == keyword && derivesFrom(registration.metaObject, interfaceName)) {
            return registration.function(parent, d->metaData, args);
        }
    }
    return nullptr;
}

ZPluginFactory *ZPluginFactory::loadFactory(const ZPluginMetaData &metaData, QString *errorString)
{
    auto fail = [errorString](const QString &reason) -> ZPluginFactory * {
        if (errorString) {
            *errorString = reason;
        }
        return nullptr;
    };
    // Metadata built from JSON alone can be valid with an empty file name, so both are checked.
    if (!metaData.isValid() || metaData.fileName().isEmpty()) {
        return fail(QStringLiteral("the plug-in metadata is invalid"));
    }
    // The loader keeps the library and its root object for the life of the
    // process: objects made by the factory may still run its code.
    QPluginLoader loader(metaData.fileName());
    QObject *root = loader.instance();
    if (!root) {
        return fail(loader.errorString());
    }
    auto *factory = qobject_cast<ZPluginFactory *>(root);
    if (!factory) {
        return fail(QStringLiteral("its root object %1 is no plug-in factory").arg(QLatin1String(root->metaObject()->className())));
    }
    // The factory's constructor has already run, so metaData() is still invalid in there. Loading
    // the same library again yields the same root object, and the newer metadata replaces the
    // older.
    factory->setMetaData(metaData);
    return factory;
}

void ZPluginFactory::logFailure(const ZPluginMetaData &metaData, const QString &reason)
{
    qCWarning(ZPLUGINFACTORY_LOG).noquote() << "Could not create a plug-in object from" << metaData.fileName() << ":" << reason;
}
