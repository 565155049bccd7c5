#ifndef ZURLREQUESTERDIALOG_H
#define ZURLREQUESTERDIALOG_H

#include "veskwidgets_export.h"

#include <QDialog>
#include <QUrl>

#include <memory>

class QFileDialog;
class ZUrlRequester;
class ZUrlRequesterDialogPrivate;

/** A small dialog that asks for one location, with OK enabled once something is typed. */
class VESKWIDGETS_EXPORT ZUrlRequesterDialog : public QDialog
{
    Q_OBJECT

public:
    /** Labelled "Location:". */
    explicit ZUrlRequesterDialog(const QUrl &url, QWidget *parent = nullptr);
    ZUrlRequesterDialog(const QUrl &url, const QString &text, QWidget *parent);
    ~ZUrlRequesterDialog() override;

    /** The chosen location once the dialog was accepted, else an empty URL. */
    QUrl selectedUrl() const;

    /**
     * Asks for a location starting in @p dir, titled @p title ("Open" when
     * empty); the chosen location is recorded among the recent documents.
     */
    static QUrl getUrl(const QUrl &dir = QUrl(), QWidget *parent = nullptr, const QString &title = QString());

    QFileDialog *fileDialog();
    ZUrlRequester *urlRequester();

private:
    std::unique_ptr<ZUrlRequesterDialogPrivate> const d;
};

#endif
