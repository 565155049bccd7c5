#ifndef VESK_PREVIEWJOB_H
#define VESK_PREVIEWJOB_H

#include "job.h"
#include "veskwidgets_export.h"
#include "zfileitem.h"
#include "zfileitemlist.h"
#include "zpluginmetadata.h"

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVector>

namespace Vesk
{
class PreviewJobPrivate;

/**
 * Turns file items into preview pictures, one item after the other.
 *
 * For each item the job picks a thumbnailer from the metadata of the
 * installed "brix5/thumbcreator" plug-ins (by URL scheme, then by MIME
 * type, its ancestors and its wildcard), looks in the shared on-disk
 * thumbnail cache, and otherwise asks the "thumbnail" worker to render the
 * picture with that plug-in; a new picture is written to the cache when
 * the job may save and the file's device allows it.
 *
 * Each item ends with exactly one gotPreview() or one failed(). The job's
 * result comes after the last item and never carries an error. The job
 * starts itself on the next turn of the event loop, so settings must be
 * made right after construction.
 *
 * The three default thumbnailers (used by the QSize constructor when the
 * "PreviewSettings" group of the application's configuration names none
 * under "Plugins") are "directorythumbnail" (folders), "imagethumbnail"
 * (images Qt reads) and "jpegthumbnail" (JPEG photos); "textthumbnail"
 * (text files) is left out of defaultPlugins().
 */
class VESKWIDGETS_EXPORT PreviewJob : public Vesk::Job
{
    Q_OBJECT

public:
    /** How the pictures are sized and whether they are cached. */
    enum ScaleType {
        KeepSize = 0, ///< no scaling, nothing cached
        ScaleOnly = 1, ///< scaled, nothing cached
        ScaleAndCache = 2, ///< scaled and cached
    };
    Q_ENUM(ScaleType)

    /**
     * Previews of @p width × @p height pixels (a height of 0 means the
     * width) with the given overlay icon size and alpha (kept as given).
     * Pictures are cached when both @p scale and @p save are true.
     * @p enabledPlugins names the thumbnailers that may be chosen by MIME
     * type; null means all of them.
     */
    PreviewJob(const ZFileItemList &items, int width, int height, int iconSize, int iconAlpha, bool scale, bool save,
               const QStringList *enabledPlugins);
    /**
     * Scaled and cached previews of @p size. Null @p enabledPlugins means
     * the "Plugins" of "PreviewSettings" (default: the three default
     * thumbnailers).
     */
    explicit PreviewJob(const ZFileItemList &items, const QSize &size, const QStringList *enabledPlugins = nullptr);
    ~PreviewJob() override;

    void setOverlayIconSize(int size);
    int overlayIconSize() const;
    /** Clamped to 0..255. */
    void setOverlayIconAlpha(int alpha);
    int overlayIconAlpha() const;

    /** Values beyond ScaleAndCache are ignored. */
    void setScaleType(ScaleType type);
    ScaleType scaleType() const;

    /**
     * Drops the first pending item with @p url; when the item being worked
     * on has it, its work is cancelled and the next item is taken. A
     * dropped item gets no signal.
     */
    void removeItem(const QUrl &url);

    /** Previews also files above the configured size limits. */
    void setIgnoreMaximumSize(bool ignoreSize = true);

    /** Which picture of a multi-picture file (pages, frames) is wanted; 0 is the usual one. */
    void setSequenceIndex(int index);
    int sequenceIndex() const;
    /** From the last worker reply: the index after which the sequence starts again, -1 when unknown. */
    float sequenceIndexWraparoundPoint() const;
    /** From the last worker reply: whether its thumbnailer renders other pictures for other indexes. */
    bool handlesSequences() const;

    /** The screen's scale for the pictures; a fraction counts as the next integer. */
    void setDevicePixelRatio(int ratio);
    void setDevicePixelRatio(double ratio);

    /** The scale of jobs created from now on; a fraction counts as the next integer. */
    static void setDefaultDevicePixelRatio(int ratio);
    static void setDefaultDevicePixelRatio(double ratio);

    /** The metadata of every installed thumbnailer, read once per process. */
    static QVector<ZPluginMetaData> availableThumbnailerPlugins();
    /** The ids of availableThumbnailerPlugins(), in order. */
    static QStringList availablePlugins();
    /** availablePlugins() without the text-file thumbnailer. */
    static QStringList defaultPlugins();
    /** The MIME types of all thumbnailers, in order, duplicates kept. */
    static QStringList supportedMimeTypes();
    /** "MaximumSize" of "PreviewSettings", 5242880 when not set. */
    static qint64 maximumFileSize();

Q_SIGNALS:
    /** A preview of @p item; @p preview carries the job's device pixel ratio. */
    void gotPreview(const ZFileItem &item, const QPixmap &preview);
    /** No preview could be made for @p item. */
    void failed(const ZFileItem &item);

protected Q_SLOTS:
    void slotResult(ZJob *job) override;

protected:
    bool doKill() override;

private:
    Q_DECLARE_PRIVATE(PreviewJob)
};

/** A PreviewJob made with its first constructor. */
VESKWIDGETS_EXPORT PreviewJob *filePreview(const ZFileItemList &items, int width, int height = 0, int iconSize = 0, int iconAlpha = 70,
                                           bool scale = true, bool save = true, const QStringList *enabledPlugins = nullptr);
/** As above, for URLs: each becomes a file item of unknown type and mode. */
VESKWIDGETS_EXPORT PreviewJob *filePreview(const QList<QUrl> &items, int width, int height = 0, int iconSize = 0, int iconAlpha = 70,
                                           bool scale = true, bool save = true, const QStringList *enabledPlugins = nullptr);
/** A PreviewJob made with its second constructor. */
VESKWIDGETS_EXPORT PreviewJob *filePreview(const ZFileItemList &items, const QSize &size, const QStringList *enabledPlugins = nullptr);
}

#endif
