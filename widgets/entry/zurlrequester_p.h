/*
 * Holds the state behind ZUrlRequester: the edit widget, the drag button, the completion, the file
 * dialog and the settings the dialog is given. It works on its public object through q, which it
 * does not own.
 */
#ifndef ZURLREQUESTER_P_H
#define ZURLREQUESTER_P_H

#include "zurlrequester.h"

#include <QPointer>

class ZUrlDragPushButton;

class VESKWIDGETS_TESTS_EXPORT ZUrlRequesterPrivate
{
public:
    explicit ZUrlRequesterPrivate(ZUrlRequester *q);
    ~ZUrlRequesterPrivate();

    void init();
    void openDialog();
    void showDialog();
    void dialogAccepted();
    void updateDragUrl();
    void applyFileMode(QFileDialog *dialog) const;
    QWidget *editWidget() const;

    /** Every filter the pattern does not recognise as "label (patterns)" written as "text (text)". */
    static QStringList dialogNameFilters(const QStringList &filters);
    /** The older one-filter-a-line form as name filters. */
    static QStringList nameFiltersFromFilter(const QString &filter);
    static QString filterFromNameFilters(const QStringList &filters);

    QUrl startDir;
    bool startDirSetByUser = false;
    bool fileOrFolderChosen = false;
    ZUrlRequester *const q;
    /* Null when the requester is built around a combo box, as comboWidget is for a line edit, so
       test before use. */
    ZLineEdit *lineEditWidget = nullptr;
    ZComboBox *comboWidget = nullptr;
    ZFile::Modes dialogMode = ZFile::File | ZFile::ExistingOnly | ZFile::LocalOnly;
    QFileDialog::AcceptMode dialogAcceptMode = QFileDialog::AcceptOpen;
    QStringList nameFilters;
    QStringList mimeTypeFilters;
    ZEditListWidget::CustomEditor customEditorInfo;
    ZUrlDragPushButton *button = nullptr;
    /* Guarded: turns null by itself when the dialog is destroyed, whoever deletes it. */
    mutable QPointer<QFileDialog> fileDialog;
    ZUrlCompletion *completion = nullptr;
    Qt::WindowModality fileDialogModality = Qt::ApplicationModal;
};

#endif
