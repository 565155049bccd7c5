#ifndef ZEDITLISTWIDGET_H
#define ZEDITLISTWIDGET_H

#include "brix5widgetsaddons_export.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QLineEdit;
class QListView;
class QPushButton;
class ZEditListWidgetPrivate;

/**
 * Edits a list of texts: an editor above a list, with buttons that add
 * the editor's text, remove the selected entry and move it up or down.
 * The editor is a line edit, or any widget with a line edit inside
 * (CustomEditor), such as a URL requester.
 */
class BRIX5WIDGETSADDONS_EXPORT ZEditListWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems NOTIFY changed USER true)

public:
    /** The editor: the widget shown, and the line edit inside it that holds the text. */
    class BRIX5WIDGETSADDONS_EXPORT CustomEditor
    {
    public:
        CustomEditor();
        CustomEditor(QWidget *representationWidget, QLineEdit *lineEdit);
        explicit CustomEditor(QLineEdit *lineEdit);
        CustomEditor(const CustomEditor &other);
        CustomEditor &operator=(const CustomEditor &other);
        ~CustomEditor();

        void setRepresentationWidget(QWidget *representationWidget);
        void setLineEdit(QLineEdit *lineEdit);
        QWidget *representationWidget() const;
        QLineEdit *lineEdit() const;

    private:
        QWidget *m_representationWidget = nullptr;
        QLineEdit *m_lineEdit = nullptr;
    };

    enum Button {
        Add = 0x0001,
        Remove = 0x0002,
        UpDown = 0x0004,
        All = Add | Remove | UpDown,
    };
    Q_DECLARE_FLAGS(Buttons, Button)
    Q_FLAG(Buttons)

    explicit ZEditListWidget(QWidget *parent = nullptr);
    /** With @p editor instead of a plain line edit (re-parented to the list widget). */
    explicit ZEditListWidget(const CustomEditor &editor, QWidget *parent = nullptr, bool checkAtEntering = false, Buttons buttons = All);
    ~ZEditListWidget() override;

    QStringList items() const;
    void setItems(const QStringList &items);
    void insertItem(const QString &text, int index = -1);
    int count() const;
    int currentItem() const;
    QString currentText() const;

    /** With @p check, a text already in the list is not added again. */
    void setCheckAtEntering(bool check);
    bool checkAtEntering() const;

    QLineEdit *lineEdit() const;
    QListView *listView() const;
    QPushButton *addButton() const;
    QPushButton *removeButton() const;

public Q_SLOTS:
    void clear();

Q_SIGNALS:
    void changed();
    void added(const QString &text);
    void removed(const QString &text);

private:
    std::unique_ptr<ZEditListWidgetPrivate> const d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZEditListWidget::Buttons)

#endif
