// The root object of the image thumbnailer plug-in.

#include "imagecreator.h"
#include "zpluginfactory.h"

class ImageCreatorFactory : public ZPluginFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZPluginFactory_iid FILE "imagecreator.json")

public:
    ImageCreatorFactory()
    {
        registerPlugin<ImageCreator>();
    }
};

#include "imagecreatorfactory.moc"
