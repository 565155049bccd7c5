// Two tool classes in one library, each under its own keyword, as legacy
// service libraries hold them. Each keeps what it was made with, so that
// the suite sees the arguments the service passed.

#include "zpluginfactory.h"

#include <QObject>
#include <QVariant>

class ToolA : public QObject
{
    Q_OBJECT
public:
    ToolA(QObject *parent, const QVariantList &args)
        : QObject(parent)
    {
        setProperty("args", args);
    }
};

class ToolB : public QObject
{
    Q_OBJECT
public:
    ToolB(QObject *parent, const QVariantList &args)
        : QObject(parent)
    {
        setProperty("args", args);
    }
};

class LegacyToolsFactory : public ZPluginFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZPluginFactory_iid FILE "legacytools.json")
public:
    LegacyToolsFactory()
    {
        registerPlugin<ToolA>(QStringLiteral("toola"));
        registerPlugin<ToolB>(QStringLiteral("toolb"));
    }
};

#include "legacytools.moc"
