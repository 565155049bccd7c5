/*
 * Turns edits and keys into completion requests and shows the answers inline or in a popup. An
 * edit runs textEdited(), which asks the completion object in the automatic and popup modes;
 * Ctrl+E and Tab go through completeNow() in the manual and shell modes. Answers reach
 * completionMatch() and completionMatches() through the object's signals, or by direct calls when
 * signal handling is off. The stored userText separates typed text from a proposal, and the checks
 * on a match are measured against it.
 */
#include "zlineedit.h"
#include "zlineedit_p.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QStringListModel>

ZLineEditPrivate::ZLineEditPrivate(ZLineEdit *q)
    : q(q)
{
}

bool ZLineEditPrivate::inPopupMode() const
{
    const ZCompletion::CompletionMode current = q->completionMode();
    return current == ZCompletion::CompletionPopup || current == ZCompletion::CompletionPopupAuto;
}

void ZLineEditPrivate::connectCompletion()
{
    // Without signal handling nothing is connected; textEdited() and completeNow() then pass the
    // results on themselves.
    if (!completion || !handleSignals) {
        return;
    }
    connections.append(QObject::connect(completion.data(), &ZCompletion::match, q, [this](const QString &match) {
        completionMatch(match);
    }));
    connections.append(QObject::connect(completion.data(), &ZCompletion::matches, q, [this](const QStringList &matches) {
        completionMatches(matches);
    }));
}

void ZLineEditPrivate::disconnectCompletion()
{
    for (const QMetaObject::Connection &connection : qAsConst(connections)) {
        QObject::disconnect(connection);
    }
    connections.clear();
}

void ZLineEditPrivate::textEdited(const QString &text)
{
    // Compared with the typed text, not the shown one: when "ho" is shown as "home" with "me"
    // selected, Backspace leaves "ho", 2 is not greater than 2, and the proposal does not come
    // straight back.
    mayAutoSuggest = text.size() > userText.size();
    userText = text;
    explicitRequest = false;
    const ZCompletion::CompletionMode current = q->completionMode();
    if (!completion || current == ZCompletion::CompletionNone || current == ZCompletion::CompletionMan
        || current == ZCompletion::CompletionShell) {
        return;
    }
    if (text.isEmpty()) {
        if (popup) {
            popup->popup()->hide();
        }
        return;
    }
    const QString match = completion->makeCompletion(text);
    if (!handleSignals) {
        completionMatch(match);
        if (inPopupMode()) {
            completionMatches(completion->allMatches());
        }
    }
}

void ZLineEditPrivate::completionMatch(const QString &match)
{
    if (match.isEmpty()) {
        return;
    }
    switch (q->completionMode()) {
    case ZCompletion::CompletionAuto:
    case ZCompletion::CompletionPopupAuto:
        // A late match (a folder listed meanwhile) counts only while it
        // still extends what the user has typed.
        if (mayAutoSuggest && match.size() > userText.size() && match.startsWith(userText, Qt::CaseInsensitive)
            && q->text().startsWith(userText)) {
            // Keeps the typed letters and takes just the rest from the match: "ho" with the match
            // "Home" becomes "home", with "me" selected.
            q->setCompletedText(userText + match.mid(userText.size()), true);
        }
        break;
    case ZCompletion::CompletionMan:
        if (explicitRequest && match.size() >= userText.size()) {
            q->setCompletedText(match, true);
        }
        break;
    case ZCompletion::CompletionShell:
        if (explicitRequest && match != q->text() && match.size() >= userText.size()) {
            q->setText(match);
            // setText() does not emit textEdited(), so userText is moved on by hand and later
            // matches are measured against the completed text.
            userText = match;
        }
        break;
    default:
        break;
    }
}

void ZLineEditPrivate::completionMatches(const QStringList &matches)
{
    if (inPopupMode()) {
        q->setCompletedItems(matches);
    }
}

void ZLineEditPrivate::completeNow()
{
    if (!completion) {
        return;
    }
    userText = q->text();
    // Set before the request, as the match signal can arrive while makeCompletion() still runs. It
    // stays set for late matches until the next edit.
    explicitRequest = true;
    const QString match = completion->makeCompletion(userText);
    if (!handleSignals) {
        completionMatch(match);
    }
}

void ZLineEditPrivate::ensurePopup()
{
    if (popup) {
        return;
    }
    popupModel = new QStringListModel(q);
    popup = new QCompleter(popupModel, q);
    // The model holds finished matches, so the completer must not filter them again by a prefix.
    popup->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    popup->setWidget(q);
    popup->setMaxVisibleItems(10);
    QObject::connect(popup, QOverload<const QString &>::of(&QCompleter::activated), q, [this](const QString &text) {
        q->setText(text);
        userText = text;
        Q_EMIT q->completionBoxActivated(text);
    });
}

ZLineEdit::ZLineEdit(QWidget *parent)
    : QLineEdit(parent)
    , d(new ZLineEditPrivate(this))
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        d->textEdited(text);
    });
}

ZLineEdit::ZLineEdit(const QString &text, QWidget *parent)
    : ZLineEdit(parent)
{
    setText(text);
    d->userText = text;
}

ZLineEdit::~ZLineEdit()
{
    // The connected lambdas use the private object, which is destroyed before the QObject base
    // would drop the connections, so they are cut here first.
    d->disconnectCompletion();
}

void ZLineEdit::setCompletionObject(ZCompletion *completion, bool handleSignals)
{
    d->disconnectCompletion();
    // Deletes just an object that completionObject() made, and not when the same one is set again.
    if (d->ownsCompletion && d->completion && d->completion != completion) {
        delete d->completion.data();
    }
    d->ownsCompletion = false;
    d->completion = completion;
    d->handleSignals = handleSignals;
    if (completion) {
        completion->setCompletionMode(d->mode);
    }
    d->connectCompletion();
}

ZCompletion *ZLineEdit::completionObject(bool create)
{
    if (!d->completion && create) {
        auto *completion = new ZCompletion;
        completion->setParent(this);
        setCompletionObject(completion, d->handleSignals);
        // Set last, because setCompletionObject() resets the flag.
        d->ownsCompletion = true;
    }
    return d->completion;
}

bool ZLineEdit::handleSignals() const
{
    return d->handleSignals;
}

void ZLineEdit::setCompletionMode(ZCompletion::CompletionMode mode)
{
    d->mode = mode;
    if (d->completion) {
        d->completion->setCompletionMode(mode);
    }
    if (d->popup && !d->inPopupMode()) {
        d->popup->popup()->hide();
    }
    Q_EMIT completionModeChanged(mode);
}

ZCompletion::CompletionMode ZLineEdit::completionMode() const
{
    // The object's own mode wins while there is one; the stored mode serves before one is set and
    // after it is deleted.
    return d->completion ? d->completion->completionMode() : d->mode;
}

void ZLineEdit::setTrapReturnKey(bool trap)
{
    d->trapReturnKey = trap;
}

bool ZLineEdit::trapReturnKey() const
{
    return d->trapReturnKey;
}

QAbstractItemView *ZLineEdit::completionBox() const
{
    return d->popup ? d->popup->popup() : nullptr;
}

void ZLineEdit::setCompletedText(const QString &text, bool marked)
{
    const int typed = qMin(d->userText.size(), text.size());
    setText(text);
    if (marked && text.size() > typed) {
        // A negative length selects backwards and leaves the cursor where typing ended: with "ho"
        // typed and "home" set, setSelection(4, -2) marks "me" and puts the cursor at 2.
        setSelection(text.size(), typed - text.size());
    } else {
        setCursorPosition(text.size());
    }
}

void ZLineEdit::setCompletedItems(const QStringList &items, bool autoSuggest)
{
    if (items.isEmpty() || (items.size() == 1 && items.first() == text())) {
        if (d->popup) {
            d->popup->popup()->hide();
        }
        return;
    }
    d->ensurePopup();
    d->popupModel->setStringList(items);
    if (isVisible()) {
        d->popup->complete();
    }
    // With signal handling on, the match signal brings the inline proposal, so the first item is
    // proposed here only when it is off.
    if (autoSuggest && !d->handleSignals && completionMode() == ZCompletion::CompletionPopupAuto) {
        d->completionMatch(items.first());
    }
}

void ZLineEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (hasSelectedText()) {
            // Return takes the inline proposal as it stands.
            deselect();
            setCursorPosition(text().size());
            d->userText = text();
        }
        Q_EMIT returnKeyPressed(text());
        QLineEdit::keyPressEvent(event);
        if (d->trapReturnKey) {
            // Comes after the base handler so that this verdict on the event is the final one.
            event->accept();
        }
        return;
    }
    if (key == Qt::Key_E && event->modifiers() == Qt::ControlModifier && completionMode() == ZCompletion::CompletionMan) {
        d->completeNow();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool ZLineEdit::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Caught ahead of keyPressEvent() because QWidget::event() would first use Tab to move the
        // focus. In an empty edit Tab still does that.
        if (keyEvent->key() == Qt::Key_Tab && keyEvent->modifiers() == Qt::NoModifier
            && completionMode() == ZCompletion::CompletionShell && d->completion && !text().isEmpty()) {
            d->completeNow();
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}
