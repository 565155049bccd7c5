#ifndef THUMBCREATOR_H
#define THUMBCREATOR_H

#include "veskwidgets_export.h"

#include <QFlags>
#include <QString>

class QImage;
class QWidget;

/**
 * Base of thumbnailer plug-ins of the older kind, which the thumbnail
 * worker loads and calls; nothing in the libraries calls them.
 *
 * A plug-in renders the picture of the local file @p path into @p image,
 * at most @p width × @p height pixels, and answers whether it could.
 */
class VESKWIDGETS_EXPORT ThumbCreator
{
public:
    /** Presentation hints for the worker. */
    enum Flag {
        None = 0,
        /** Draw a frame around the picture. */
        DrawFrame = 1,
        /** Blend the MIME type's icon into the picture. */
        BlendIcon = 2,
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    ThumbCreator() = default;
    virtual ~ThumbCreator();

    virtual bool createThumbnail(const QString &path, int width, int height, QImage &image) = 0;
    /** None: no hints. */
    virtual Flags flags() const;
    /** A new widget for the plug-in's options, owned by the caller; null: the plug-in has none. */
    virtual QWidget *createConfigurationWidget();
    /** Stores the options shown in a widget made by createConfigurationWidget(); the base stores nothing. */
    virtual void writeConfiguration(const QWidget *configurationWidget);

private:
    Q_DISABLE_COPY(ThumbCreator)
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ThumbCreator::Flags)

#endif
