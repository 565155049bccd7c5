#ifndef ZURLREQUESTER_H
#define ZURLREQUESTER_H

#include "veskwidgets_export.h"
#include "zfile.h"

#include <zeditlistwidget.h>

#include <QFileDialog>
#include <QUrl>
#include <QWidget>

#include <memory>

class QPushButton;
class ZComboBox;
class ZLineEdit;
class ZUrlCompletion;
class ZUrlRequesterPrivate;

/**
 * A field for one location: a line edit (or a combo box) with URL
 * completion, and a button beside it that opens a file dialog and from
 * which the current URL can be dragged.
 *
 * url() turns the text into a URL: "~" and "$NAME" are expanded, an
 * absolute path becomes a local file, relative text is taken relative to
 * startDir() (the current folder at first).
 */
class VESKWIDGETS_EXPORT ZUrlRequester : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl USER true)
    Q_PROPERTY(QString filter READ filter WRITE setFilter)
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters)
    Q_PROPERTY(ZFile::Modes mode READ mode WRITE setMode)
    Q_PROPERTY(QFileDialog::AcceptMode acceptMode READ acceptMode WRITE setAcceptMode)
    Q_PROPERTY(QString clickMessage READ clickMessage WRITE setClickMessage)
    Q_PROPERTY(QString placeholderText READ placeholderText WRITE setPlaceholderText)
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(Qt::WindowModality fileDialogModality READ fileDialogModality WRITE setFileDialogModality)

public:
    /** Around @p editWidget, a ZLineEdit or a ZComboBox, which becomes a child of the requester. */
    explicit ZUrlRequester(QWidget *editWidget, QWidget *parent);
    explicit ZUrlRequester(QWidget *parent = nullptr);
    explicit ZUrlRequester(const QUrl &url, QWidget *parent = nullptr);
    ~ZUrlRequester() override;

    /** The typed location as a URL (see the class text); empty when nothing is typed. */
    QUrl url() const;
    QUrl startDir() const;
    QString text() const;

    /** What the dialog picks; a folder-only mode makes completion propose folders only. */
    void setMode(ZFile::Modes mode);
    ZFile::Modes mode() const;

    void setAcceptMode(QFileDialog::AcceptMode mode);
    QFileDialog::AcceptMode acceptMode() const;

    /**
     * The older filter form: one filter a line, "patterns|label" or just
     * patterns ("*.cpp *.h|C++ Sources").
     */
    void setFilter(const QString &filter);
    QString filter() const;

    /** Filters as the file dialog takes them: "Label (*.a *.b)" or bare patterns. */
    void setNameFilters(const QStringList &filters);
    /** One text of filters, split at ";;" when it has that, else at line breaks. */
    void setNameFilter(const QString &filter);
    QStringList nameFilters() const;

    /** MIME types the dialog and the completion offer; when set they replace the name filters in the dialog. */
    void setMimeTypeFilters(const QStringList &mimeTypes);
    QStringList mimeTypeFilters() const;

    /** The file dialog, made on first use; a new one when the mode changed between files and folders. */
    virtual QFileDialog *fileDialog() const;

    /** Null when the edit widget is a combo box. */
    ZLineEdit *lineEdit() const;
    /** Null when the edit widget is a line edit. */
    ZComboBox *comboBox() const;
    QPushButton *button() const;
    ZUrlCompletion *completionObject() const;

    void setPlaceholderText(const QString &text);
    QString placeholderText() const;
    void setClickMessage(const QString &text);
    QString clickMessage() const;

    /** How the dialog is shown next: a modal dialog runs its own event loop, a non-modal one is shown. */
    void setFileDialogModality(Qt::WindowModality modality);
    Qt::WindowModality fileDialogModality() const;

    /** The requester as the editor of a list widget. */
    const ZEditListWidget::CustomEditor &customEditor();

public Q_SLOTS:
    void setUrl(const QUrl &url);
    /** The folder for relative text and the dialog; a local file chosen later no longer moves it. */
    void setStartDir(const QUrl &startDir);
    void setPath(const QString &path);
    void setText(const QString &text);
    void clear();

Q_SIGNALS:
    void textChanged(const QString &text);
    void textEdited(const QString &text);
    void returnPressed();
    void returnPressed(const QString &text);
    /** Emitted before the file dialog is shown, so that it can be set up. */
    void openFileDialog(ZUrlRequester *requester);
    /** A location was chosen in the dialog. */
    void urlSelected(const QUrl &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class ZUrlRequesterPrivate;
    std::unique_ptr<ZUrlRequesterPrivate> const d;
};

/** A URL requester around a read-only combo box. */
class VESKWIDGETS_EXPORT ZUrlComboRequester : public ZUrlRequester
{
    Q_OBJECT

public:
    explicit ZUrlComboRequester(QWidget *parent = nullptr);
};

#endif
