/*
 * Puts a text editor above a list view and lets the user add, remove and reorder entries with
 * optional buttons. The string list model is the one store of entries; the public methods and the
 * button handlers both work on it through the private object. Clicks and Return lead to add(),
 * remove() or move(), which change the model, bring the button states up to date and then signal
 * the change. setUp() has to run first, since it creates the model, view and editor that the other
 * methods use without null checks.
 */
#include "zeditlistwidget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <zlocalizedstring.h>

ZEditListWidget::CustomEditor::CustomEditor() = default;

ZEditListWidget::CustomEditor::CustomEditor(QWidget *representationWidget, QLineEdit *lineEdit)
    : m_representationWidget(representationWidget)
    , m_lineEdit(lineEdit)
{
}

// A plain line edit serves as both the widget shown and the source of the text.
ZEditListWidget::CustomEditor::CustomEditor(QLineEdit *lineEdit)
    : m_representationWidget(lineEdit)
    , m_lineEdit(lineEdit)
{
}

ZEditListWidget::CustomEditor::CustomEditor(const CustomEditor &other) = default;
ZEditListWidget::CustomEditor &ZEditListWidget::CustomEditor::operator=(const CustomEditor &other) = default;
ZEditListWidget::CustomEditor::~CustomEditor() = default;

void ZEditListWidget::CustomEditor::setRepresentationWidget(QWidget *representationWidget)
{
    m_representationWidget = representationWidget;
}

void ZEditListWidget::CustomEditor::setLineEdit(QLineEdit *lineEdit)
{
    m_lineEdit = lineEdit;
}

QWidget *ZEditListWidget::CustomEditor::representationWidget() const
{
    return m_representationWidget;
}

QLineEdit *ZEditListWidget::CustomEditor::lineEdit() const
{
    return m_lineEdit;
}

// Holds the child widgets and the logic behind the buttons. The pointers are filled once by
// setUp(); a button pointer stays null when its flag was not requested.
class ZEditListWidgetPrivate
{
public:
    void setUp(ZEditListWidget *q, const ZEditListWidget::CustomEditor &editor, bool check, ZEditListWidget::Buttons buttons);
    void add();
    void remove();
    void move(int by);
    void updateButtons();

    ZEditListWidget *q = nullptr;
    QLineEdit *lineEdit = nullptr;
    QListView *listView = nullptr;
    QStringListModel *model = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *upButton = nullptr;
    QPushButton *downButton = nullptr;
    bool checkAtEntering = false;
};

void ZEditListWidgetPrivate::setUp(ZEditListWidget *owner, const ZEditListWidget::CustomEditor &editor, bool check, ZEditListWidget::Buttons buttons)
{
    q = owner;
    checkAtEntering = check;
    auto *layout = new QVBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *shown = editor.representationWidget();
    lineEdit = editor.lineEdit();
    // Without a line edit there is no text to read, so a new one is made and also becomes the
    // widget shown, even if a representation widget was given.
    if (!lineEdit) {
        lineEdit = new QLineEdit(q);
        shown = lineEdit;
    }
    // An editor given by its line edit alone is shown as that line edit.
    if (!shown) {
        shown = lineEdit;
    }
    // Re-parenting hands the caller's widget to this one, which then deletes it with its other
    // children.
    shown->setParent(q);
    layout->addWidget(shown);

    auto *row = new QHBoxLayout;
    listView = new QListView(q);
    model = new QStringListModel(q);
    listView->setModel(model);
    row->addWidget(listView, 1);
    auto *column = new QVBoxLayout;
    // Adds the buttons to the column in call order. It captures locals by reference, so it may be
    // used only inside setUp().
    const auto makeButton = [&](const QString &text) {
        auto *button = new QPushButton(text, q);
        column->addWidget(button);
        return button;
    };
    if (buttons & ZEditListWidget::Add) {
        addButton = makeButton(i18n("&Add"));
        QObject::connect(addButton, &QPushButton::clicked, q, [this] {
            add();
        });
    }
    if (buttons & ZEditListWidget::Remove) {
        removeButton = makeButton(i18n("&Remove"));
        QObject::connect(removeButton, &QPushButton::clicked, q, [this] {
            remove();
        });
    }
    if (buttons & ZEditListWidget::UpDown) {
        upButton = makeButton(i18n("Move &Up"));
        downButton = makeButton(i18n("Move &Down"));
        QObject::connect(upButton, &QPushButton::clicked, q, [this] {
            move(-1);
        });
        QObject::connect(downButton, &QPushButton::clicked, q, [this] {
            move(1);
        });
    }
    column->addStretch();
    row->addLayout(column);
    layout->addLayout(row);

    QObject::connect(lineEdit, &QLineEdit::textChanged, q, [this] {
        updateButtons();
    });
    QObject::connect(lineEdit, &QLineEdit::returnPressed, q, [this] {
        add();
    });
    // The selection model exists only once setModel() has been called, so this connection has to
    // come after it.
    QObject::connect(listView->selectionModel(), &QItemSelectionModel::currentChanged, q, [this] {
        updateButtons();
    });
    // Sets the first state: with an empty editor and an empty list, the buttons that exist start
    // disabled.
    updateButtons();
}

// Runs for the Add button and for Return in the editor. Return does not pass through the button's
// enabled state, so the empty and duplicate tests of updateButtons() are repeated here.
void ZEditListWidgetPrivate::add()
{
    const QString text = lineEdit->text();
    if (text.isEmpty() || (checkAtEntering && model->stringList().contains(text))) {
        return;
    }
    // insertItem() emits changed() while the editor still holds the text; added() follows after
    // the editor is cleared. Clearing also triggers textChanged, which disables Add again.
    q->insertItem(text);
    lineEdit->clear();
    Q_EMIT q->added(text);
}

void ZEditListWidgetPrivate::remove()
{
    const int row = listView->currentIndex().row();
    if (row < 0) {
        return;
    }
    // The text is read before the row goes, because removed() still has to report it.
    const QString text = model->index(row).data().toString();
    model->removeRow(row);
    // Removing a row shifts the ones below, and with checkAtEntering it can make the editor's text
    // addable again.
    updateButtons();
    Q_EMIT q->removed(text);
    Q_EMIT q->changed();
}

// Moves the current entry by -1 (up) or 1 (down). With three entries, row 2 and by 1 give target
// 3, which is out of range and does nothing. The test on row itself matters when nothing is
// current: -1 + 1 would give the valid target 0.
void ZEditListWidgetPrivate::move(int by)
{
    const int row = listView->currentIndex().row();
    const int target = row + by;
    if (row < 0 || target < 0 || target >= model->rowCount()) {
        return;
    }
    QStringList list = model->stringList();
    list.move(row, target);
    model->setStringList(list);
    // setStringList() resets the model and so drops the current index. Setting it on the new row
    // keeps the moved entry current for repeated clicks, and the resulting currentChanged
    // refreshes the buttons.
    listView->setCurrentIndex(model->index(target));
    Q_EMIT q->changed();
}

// Derives the button states from the current row, the row count and the editor's text. In a list
// of three, row 0 gives Up off and Down on (0 < 2), and row 2 the reverse.
void ZEditListWidgetPrivate::updateButtons()
{
    const int row = listView->currentIndex().row();
    if (addButton) {
        const QString text = lineEdit->text();
        addButton->setEnabled(!text.isEmpty() && !(checkAtEntering && model->stringList().contains(text)));
    }
    if (removeButton) {
        removeButton->setEnabled(row >= 0);
    }
    // Up and Down are created together, so testing one pointer covers both.
    if (upButton) {
        upButton->setEnabled(row > 0);
        downButton->setEnabled(row >= 0 && row < model->rowCount() - 1);
    }
}

ZEditListWidget::ZEditListWidget(QWidget *parent)
    : ZEditListWidget(CustomEditor(), parent)
{
}

ZEditListWidget::ZEditListWidget(const CustomEditor &editor, QWidget *parent, bool checkAtEntering, Buttons buttons)
    : QWidget(parent)
    , d(new ZEditListWidgetPrivate)
{
    d->setUp(this, editor, checkAtEntering, buttons);
}

// Defined here, where the private class is complete, as unique_ptr needs that to delete it.
ZEditListWidget::~ZEditListWidget() = default;

QStringList ZEditListWidget::items() const
{
    return d->model->stringList();
}

void ZEditListWidget::setItems(const QStringList &items)
{
    // The reset clears the current index without emitting currentChanged, so the buttons need the
    // explicit refresh that follows.
    d->model->setStringList(items);
    d->updateButtons();
    Q_EMIT changed();
}

// A negative index or one past the end appends: with three rows, both -1 and 5 become row 3.
// Duplicates are accepted here even with checkAtEntering, which only add() and the Add button's
// state consult.
void ZEditListWidget::insertItem(const QString &text, int index)
{
    const int row = index < 0 || index > d->model->rowCount() ? d->model->rowCount() : index;
    d->model->insertRow(row);
    d->model->setData(d->model->index(row), text);
    d->updateButtons();
    Q_EMIT changed();
}

int ZEditListWidget::count() const
{
    return d->model->rowCount();
}

// Returns -1 when no entry is current; currentText() is then empty.
int ZEditListWidget::currentItem() const
{
    return d->listView->currentIndex().row();
}

QString ZEditListWidget::currentText() const
{
    return d->listView->currentIndex().data().toString();
}

// Affects later additions only; duplicates already in the list stay. The refresh is needed because
// the editor's present text may now be refused or allowed.
void ZEditListWidget::setCheckAtEntering(bool check)
{
    d->checkAtEntering = check;
    d->updateButtons();
}

bool ZEditListWidget::checkAtEntering() const
{
    return d->checkAtEntering;
}

QLineEdit *ZEditListWidget::lineEdit() const
{
    return d->lineEdit;
}

QListView *ZEditListWidget::listView() const
{
    return d->listView;
}

QPushButton *ZEditListWidget::addButton() const
{
    return d->addButton;
}

QPushButton *ZEditListWidget::removeButton() const
{
    return d->removeButton;
}

void ZEditListWidget::clear()
{
    d->model->setStringList(QStringList());
    d->updateButtons();
    Q_EMIT changed();
}
