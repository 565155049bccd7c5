#ifndef ZPLUGINFACTORY_H
#define ZPLUGINFACTORY_H

#include "brix5coreaddons_export.h"
#include "zpluginmetadata.h"

#include <QObject>
#include <QVariantList>

#include <memory>
#include <type_traits>

class ZPluginFactoryPrivate;

/** The interface id that a plug-in's Q_PLUGIN_METADATA names for its factory. */
#define ZPluginFactory_iid "org.brix.ZPluginFactory"

/**
 * The root object of a plug-in that makes objects by interface.
 *
 * A plug-in derives a factory class, registers the classes it implements
 * and names the factory as its root object:
 * @code
 * class MyFactory : public ZPluginFactory
 * {
 *     Q_OBJECT
 *     Q_PLUGIN_METADATA(IID ZPluginFactory_iid FILE "myplugin.json")
 * public:
 *     MyFactory() { registerPlugin<MyCreator>(); }
 * };
 * @endcode
 * A registered class has a constructor (QObject *parent, const QVariantList
 * &args), or (QObject *parent, const ZPluginMetaData &metaData, const
 * QVariantList &args) when it wants its own metadata.
 *
 * Applications do not load the plug-in themselves: instantiatePlugin<T>()
 * loads it from its metadata and asks its factory for a T.
 */
class BRIX5COREADDONS_EXPORT ZPluginFactory : public QObject
{
    Q_OBJECT

public:
    explicit ZPluginFactory(QObject *parent = nullptr);
    ~ZPluginFactory() override;

    /** The metadata of the plug-in this factory was loaded from (invalid until it was loaded through loadFactory()). */
    ZPluginMetaData metaData() const;
    void setMetaData(const ZPluginMetaData &metaData);

    /**
     * A new object of the first registered class that is a @p T, with
     * @p parent and @p args; null when no registered class is one.
     */
    template<typename T>
    T *create(QObject *parent = nullptr, const QVariantList &args = QVariantList())
    {
        QObject *object = create(T::staticMetaObject.className(), parent, args);
        T *typed = qobject_cast<T *>(object);
        if (object && !typed) {
            // A class registered under a name it does not derive from.
            delete object;
        }
        return typed;
    }

    /**
     * A new object of the first class registered under @p keyword that is
     * a @p T; an empty @p keyword takes the first class that is a @p T,
     * whatever keyword it was registered with. Null when none matches.
     * Legacy plug-ins hold several classes of one interface in one library
     * and tell them apart by keyword.
     */
    template<typename T>
    T *create(const QString &keyword, QObject *parent = nullptr, const QVariantList &args = QVariantList())
    {
        QObject *object = createWithKeyword(T::staticMetaObject.className(), keyword, parent, args);
        T *typed = qobject_cast<T *>(object);
        if (object && !typed) {
            delete object;
        }
        return typed;
    }

    /** The non-template form of create(keyword, ...): a class that inherits the class named @p interfaceName. */
    QObject *createWithKeyword(const char *interfaceName, const QString &keyword, QObject *parent, const QVariantList &args);

    /**
     * Loads the plug-in that @p metaData describes and returns its factory,
     * which stays loaded for the life of the process. Null when the file
     * cannot be loaded or its root object is no ZPluginFactory; then
     * @p errorString, when given, says why.
     */
    static ZPluginFactory *loadFactory(const ZPluginMetaData &metaData, QString *errorString = nullptr);

    /**
     * A new @p T from the plug-in that @p metaData describes, or null (with
     * a line in the log saying why) when the plug-in cannot be loaded, has
     * no factory or makes no @p T.
     */
    template<typename T>
    static T *instantiatePlugin(const ZPluginMetaData &metaData, QObject *parent = nullptr, const QVariantList &args = QVariantList())
    {
        QString error;
        ZPluginFactory *factory = loadFactory(metaData, &error);
        if (!factory) {
            logFailure(metaData, error);
            return nullptr;
        }
        T *object = factory->create<T>(parent, args);
        if (!object) {
            logFailure(metaData, QStringLiteral("the plug-in makes no %1").arg(QLatin1String(T::staticMetaObject.className())));
        }
        return object;
    }

    /** What registerPlugin() records for one class: it makes a new object of the class. */
    using CreateInstanceFunction = QObject *(*)(QObject *parent, const ZPluginMetaData &metaData, const QVariantList &args);

protected:
    /** Registers @p Impl: create() answers for it and for every class it derives from. */
    template<typename Impl>
    void registerPlugin()
    {
        registerPlugin(&Impl::staticMetaObject, &createInstance<Impl>);
    }
    /** Registers @p Impl under @p keyword, for create(keyword, ...). */
    template<typename Impl>
    void registerPlugin(const QString &keyword)
    {
        registerPlugin(keyword, &Impl::staticMetaObject, &createInstance<Impl>);
    }
    void registerPlugin(const QMetaObject *metaObject, CreateInstanceFunction function);
    void registerPlugin(const QString &keyword, const QMetaObject *metaObject, CreateInstanceFunction function);

    /** A new object of the first registered class that inherits the class named @p interfaceName. */
    virtual QObject *create(const char *interfaceName, QObject *parent, const QVariantList &args);

private:
    template<typename Impl>
    static QObject *createInstance(QObject *parent, const ZPluginMetaData &metaData, const QVariantList &args)
    {
        if constexpr (std::is_constructible_v<Impl, QObject *, const ZPluginMetaData &, const QVariantList &>) {
            return new Impl(parent, metaData, args);
        } else {
            return new Impl(parent, args);
        }
    }
    static void logFailure(const ZPluginMetaData &metaData, const QString &reason);

    std::unique_ptr<ZPluginFactoryPrivate> d;
};

#endif
