#ifndef VESK_RENAMEDIALOG_H
#define VESK_RENAMEDIALOG_H

#include "jobuidelegateextension.h"
#include "vesk_global.h"
#include "veskwidgets_export.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QUrl>

#include <memory>

class QPixmap;
class ZFileItem;

namespace Vesk
{
class RenameDialogPrivate;

/**
 * The conflict dialog of a copy or move whose destination exists (or is
 * the source itself): rename the destination, skip, overwrite, overwrite
 * older files only, resume, or cancel, for this item or, with Apply to
 * All, for all later conflicts. Ends with done() and a
 * Vesk::RenameDialog_Result; read the new destination with newDestUrl(),
 * or autoDestUrl() for AnswerAutoRename.
 *
 * With RenameDialog_OfferOverwrite it shows both items side by side with
 * pictures, dates and sizes, and for two local regular files a quick
 * comparison of their contents.
 */
class VESKWIDGETS_EXPORT RenameDialog : public QDialog
{
    Q_OBJECT

public:
    /**
     * A size with all bits set means the size is not known; an invalid time
     * means the time is not known.
     */
    RenameDialog(QWidget *parent,
                 const QString &title,
                 const QUrl &src,
                 const QUrl &dest,
                 Vesk::RenameDialog_Options options,
                 Vesk::filesize_t sizeSrc = Vesk::filesize_t(-1),
                 Vesk::filesize_t sizeDest = Vesk::filesize_t(-1),
                 const QDateTime &ctimeSrc = QDateTime(),
                 const QDateTime &ctimeDest = QDateTime(),
                 const QDateTime &mtimeSrc = QDateTime(),
                 const QDateTime &mtimeDest = QDateTime());
    ~RenameDialog() override;

    /** The destination with the typed name (encoded for use in a URL path). */
    QUrl newDestUrl();
    /** The destination with a free name chosen for it in the same folder. */
    QUrl autoDestUrl() const;

    /** A name derived from @p oldName that does not exist yet in @p baseUrl. */
    static QString suggestName(const QUrl &baseUrl, const QString &oldName);

public Q_SLOTS:
    void cancelPressed();
    void renamePressed();
    void skipPressed();
    void autoSkipPressed();
    void overwritePressed();
    void overwriteAllPressed();
    void overwriteWhenOlderPressed();
    void resumePressed();
    void resumeAllPressed();
    void suggestNewNamePressed();

protected Q_SLOTS:
    void enableRenameButton(const QString &newName);

private Q_SLOTS:
    void applyAllPressed();
    void showSrcIcon(const ZFileItem &item);
    void showDestIcon(const ZFileItem &item);
    void showSrcPreview(const ZFileItem &item, const QPixmap &pixmap);
    void showDestPreview(const ZFileItem &item, const QPixmap &pixmap);
    void resizePanels();

private:
    friend class RenameDialogPrivate;
    std::unique_ptr<RenameDialogPrivate> const d;
};
}

#endif
