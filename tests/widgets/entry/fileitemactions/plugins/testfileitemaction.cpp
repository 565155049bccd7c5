/*
 * Keeps its tallies in properties of the application object, so that object must exist before a
 * plug-in is made. The constructor settles m_name before it counts, because the counter keys, the
 * failure switch and the action's text all depend on that name.
 */
#include "testfileitemaction.h"

#include <QAction>
#include <QCoreApplication>
#include <QVariantMap>

namespace
{
void count(const char *what, const QString &name)
{
    const QByteArray key = QByteArray(what) + '/' + name.toUtf8();
    // A property not yet set reads as an invalid QVariant, whose toInt() is 0, so the first call
    // stores 1.
    qApp->setProperty(key.constData(), qApp->property(key.constData()).toInt() + 1);
}
}

TestFileItemAction::TestFileItemAction(QObject *parent, const QVariantList &args)
    : ZAbstractFileItemActionPlugin(parent)
    , m_name(QStringLiteral(VT_PLUGIN_ID))
{
    // Only a map in last place replaces the name; with no arguments, or a last one of another
    // type, VT_PLUGIN_ID stays.
    if (!args.isEmpty() && args.last().type() == QVariant::Map) {
        const QVariantMap metaData = args.last().toMap();
        m_name = metaData.value(QStringLiteral("DesktopEntryName")).toString();
        const QByteArray key = "vt_arguments/" + m_name.toUtf8();
        qApp->setProperty(key.constData(), metaData.value(QStringLiteral("Name")));
    }
    count("vt_created", m_name);
}

QList<QAction *> TestFileItemAction::createActions(const ZFileItemListProperties &, QWidget *)
{
    count("vt_calls", m_name);
    if (qApp->property("vt_fail").toString() == m_name) {
        Q_EMIT error(m_name + QLatin1String(" failed"));
    }
    auto *action = new QAction(m_name, this);
    action->setObjectName(QStringLiteral("vt_plugin_action"));
    return {action};
}

NotAFileItemAction::NotAFileItemAction(QObject *parent, const QVariantList &)
    : QObject(parent)
{
}
