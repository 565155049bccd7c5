// Plug-in factories, through the project's image thumbnailer (a factory)
// and the file worker (a plug-in whose root object is no factory).

#include "thumbnailcreator.h"
#include "vesktest.h"
#include "zpluginfactory.h"
#include "zpluginmetadata.h"

#include <QTimer>
#include <QtTest>

// Each test goes from plug-in metadata to an object or a factory, so a failure can lie in the
// metadata, in the root object or in the class asked for.
class tst_ZPluginFactory : public QObject
{
    Q_OBJECT

private:
    ZPluginMetaData thumbnailer() const
    {
        return ZPluginMetaData(VeskTest::pluginDir() + QStringLiteral("/brix5/thumbcreator/imagethumbnail.so"));
    }

private Q_SLOTS:
    void createsByInterface()
    {
        const ZPluginMetaData metaData = thumbnailer();
        QVERIFY(metaData.isValid());
        // Being on the stack, it deletes the creator, its child, when the test ends.
        QObject parent;
        Vesk::ThumbnailCreator *creator = ZPluginFactory::instantiatePlugin<Vesk::ThumbnailCreator>(metaData, &parent);
        QVERIFY(creator);
        QCOMPARE(creator->parent(), &parent);
        // Any base of a registered class names it too.
        QObject *object = ZPluginFactory::instantiatePlugin<QObject>(metaData);
        QVERIFY(object);
        QCOMPARE(object->metaObject()->className(), creator->metaObject()->className());
        // Made without a parent, so the test has to delete it itself.
        delete object;

        ZPluginFactory *factory = ZPluginFactory::loadFactory(metaData);
        QVERIFY(factory);
        QCOMPARE(factory->metaData().pluginId(), QStringLiteral("imagethumbnail"));
    }

    void failuresGiveNull()
    {
        // Has to be set before the call. Qt Test fails the test if the expected warning does not
        // appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("makes no QTimer"));
        QVERIFY(!ZPluginFactory::instantiatePlugin<QTimer>(thumbnailer()));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no plug-in factory"));
        // Its metadata is valid, so the refusal below comes from the root object and not from the
        // check on metadata.
        const ZPluginMetaData worker(VeskTest::pluginDir() + QStringLiteral("/brix5/vesk/vesk_file.so"));
        QVERIFY(worker.isValid());
        QVERIFY(!ZPluginFactory::instantiatePlugin<QObject>(worker));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("metadata is invalid"));
        QVERIFY(!ZPluginFactory::instantiatePlugin<QObject>(ZPluginMetaData()));

        QString error;
        // The metadata is built by hand for a file that does not exist, so loading is what fails,
        // and the reason comes back through the second argument.
        QVERIFY(!ZPluginFactory::loadFactory(ZPluginMetaData(QJsonObject{{"BrixPlugin", QJsonObject{{"Id", "gone"}}}}, "/nonexistent/gone.so"), &error));
        QVERIFY(!error.isEmpty());
    }
};

VESK_TEST_MAIN(tst_ZPluginFactory)

#include "tst_zpluginfactory.moc"
