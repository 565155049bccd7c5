// The thumbnailer interfaces of the older kind: what a plug-in that
// overrides nothing but createThumbnail() answers, and the values the
// worker sets on the two extended kinds.

#include "thumbcreatorv2.h"
#include "thumbdevicepixelratiodependentcreator.h"
#include "thumbsequencecreator.h"
#include "vesktest.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QtTest>

namespace
{
template<typename Base>
class Plain : public Base
{
public:
    bool createThumbnail(const QString &, int width, int height, QImage &image) override
    {
        image = QImage(width, height, QImage::Format_RGB32);
        return true;
    }
};
}

class tst_ThumbCreator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        Plain<ThumbCreatorV2> creator;
        ThumbCreator &base = creator;
        QCOMPARE(base.flags(), ThumbCreator::Flags(ThumbCreator::None));
        QVERIFY(!base.createConfigurationWidget());
        QWidget widget;
        base.writeConfiguration(&widget);
        QImage image;
        QVERIFY(base.createThumbnail(QStringLiteral("/x"), 4, 3, image));
        QCOMPARE(image.size(), QSize(4, 3));
    }

    void sequences()
    {
        auto *creator = new Plain<ThumbSequenceCreator>;
        QCOMPARE(creator->sequenceIndex(), 0.0f);
        QCOMPARE(creator->sequenceIndexWraparoundPoint(), -1.0f);
        creator->setSequenceIndex(2.5f);
        creator->setSequenceIndexWraparoundPoint(-7.0f);
        QCOMPARE(creator->sequenceIndex(), 2.5f);
        QCOMPARE(creator->sequenceIndexWraparoundPoint(), -7.0f);
        // Freed through the base, as the worker frees plug-ins.
        delete static_cast<ThumbCreator *>(creator);
    }

    void devicePixelRatio()
    {
        Plain<Vesk::ThumbDevicePixelRatioDependentCreator> creator;
        QCOMPARE(creator.devicePixelRatio(), 1);
        creator.setDevicePixelRatio(0);
        QCOMPARE(creator.devicePixelRatio(), 0);
    }
};

VESK_TEST_MAIN_IMPL(tst_ThumbCreator, QApplication)

#include "tst_thumbcreator.moc"
