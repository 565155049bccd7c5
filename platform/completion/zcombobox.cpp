/*
 * Keeps a combo box, its ZLineEdit and a ZCompletion in step. The completion and Return-key
 * settings are stored in ZComboBoxPrivate and passed on to the line edit if there is one.
 * installLineEdit() copies them into a new line edit, so they may be set before or after the box
 * becomes editable. Return is reported through the line edit's signals when the box is editable
 * and by keyPressEvent() when it is not.
 */
#include "zcombobox.h"
#include "zcombobox_p.h"
#include "zlineedit.h"

#include <QKeyEvent>

void ZComboBoxPrivate::installLineEdit()
{
    auto *edit = new ZLineEdit(q);
    edit->setTrapReturnKey(trapReturnKey);
    // Qt makes the box editable here and adds a default completer, so clearing the completer has
    // to come after.
    q->QComboBox::setLineEdit(edit);
    // The box's own completer would compete with ours.
    q->QComboBox::setCompleter(nullptr);
    edit->setCompletionMode(mode);
    if (completion) {
        edit->setCompletionObject(completion, handleSignals);
    }
    QObject::connect(edit, &ZLineEdit::returnKeyPressed, q, [this](const QString &text) {
        Q_EMIT q->returnPressed(text);
    });
    QObject::connect(edit, &QLineEdit::returnPressed, q, [this]() {
        Q_EMIT q->returnPressed();
    });
}

ZComboBox::ZComboBox(QWidget *parent)
    : ZComboBox(false, parent)
{
}

ZComboBox::ZComboBox(bool rw, QWidget *parent)
    : QComboBox(parent)
    , d(new ZComboBoxPrivate(this))
{
    if (rw) {
        setEditable(true);
    }
}

ZComboBox::~ZComboBox() = default;

void ZComboBox::setEditable(bool editable)
{
    if (editable == isEditable()) {
        return;
    }
    if (editable) {
        d->installLineEdit();
    } else {
        QComboBox::setEditable(false);
    }
}

void ZComboBox::setCompletionObject(ZCompletion *completion, bool handleSignals)
{
    // A completion the box made itself is taken out of the line edit before it is deleted. Passing
    // the same object again does not delete it, but the box stops counting it as its own.
    if (d->ownsCompletion && d->completion && d->completion != completion) {
        if (ZLineEdit *edit = zLineEdit()) {
            edit->setCompletionObject(nullptr);
        }
        delete d->completion.data();
    }
    d->ownsCompletion = false;
    d->completion = completion;
    d->handleSignals = handleSignals;
    if (completion) {
        completion->setCompletionMode(d->mode);
    }
    if (ZLineEdit *edit = zLineEdit()) {
        edit->setCompletionObject(completion, handleSignals);
    }
}

ZCompletion *ZComboBox::completionObject()
{
    if (!d->completion) {
        auto *completion = new ZCompletion;
        completion->setParent(this);
        setCompletionObject(completion, d->handleSignals);
        // setCompletionObject() clears this flag, so it can be set only afterwards.
        d->ownsCompletion = true;
    }
    return d->completion;
}

void ZComboBox::setCompletionMode(ZCompletion::CompletionMode mode)
{
    d->mode = mode;
    if (d->completion) {
        d->completion->setCompletionMode(mode);
    }
    if (ZLineEdit *edit = zLineEdit()) {
        edit->setCompletionMode(mode);
    }
}

ZCompletion::CompletionMode ZComboBox::completionMode() const
{
    // The object's mode may have been changed directly, so it wins over the stored one.
    return d->completion ? d->completion->completionMode() : d->mode;
}

void ZComboBox::setTrapReturnKey(bool trap)
{
    d->trapReturnKey = trap;
    if (ZLineEdit *edit = zLineEdit()) {
        edit->setTrapReturnKey(trap);
    }
}

bool ZComboBox::trapReturnKey() const
{
    return d->trapReturnKey;
}

ZLineEdit *ZComboBox::zLineEdit() const
{
    return qobject_cast<ZLineEdit *>(lineEdit());
}

void ZComboBox::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && isEditable()) {
        // The line edit has reported it already; the base class would hand
        // the same event back to it.
        if (d->trapReturnKey) {
            event->accept();
        } else {
            // An ignored key event goes on to the parent widget, where a dialog can act on it.
            event->ignore();
        }
        return;
    }
    if (isReturn) {
        Q_EMIT returnPressed(currentText());
        Q_EMIT returnPressed();
    }
    QComboBox::keyPressEvent(event);
    if (isReturn && d->trapReturnKey) {
        event->accept();
    }
}
