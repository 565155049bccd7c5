#ifndef ZLINEEDIT_H
#define ZLINEEDIT_H

#include "brix5completion_export.h"
#include "zcompletion.h"

#include <QLineEdit>

#include <memory>

class QAbstractItemView;
class ZLineEditPrivate;

/**
 * A line edit that completes what is typed with a ZCompletion.
 *
 * The completion mode decides how: the automatic modes propose the first
 * match inline (the completed part selected, so that typing on replaces
 * it), the popup modes show a list of all matches below the edit, the
 * shell mode completes the common start of the matches on Tab, and the
 * manual mode completes on Ctrl+E. With signal handling on (the default)
 * the edit shows whatever the completion object sends, also when its
 * matches arrive after makeCompletion() has returned.
 */
class BRIX5COMPLETION_EXPORT ZLineEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool trapEnterKeyEvent READ trapReturnKey WRITE setTrapReturnKey)

public:
    explicit ZLineEdit(QWidget *parent = nullptr);
    explicit ZLineEdit(const QString &text, QWidget *parent = nullptr);
    ~ZLineEdit() override;

    /**
     * Uses @p completion (not owned; null: none) for completion; with
     * @p handleSignals the edit follows its match signals. The object gets
     * the edit's completion mode.
     */
    virtual void setCompletionObject(ZCompletion *completion, bool handleSignals = true);
    /** The completion object; with @p create one owned by the edit is made when there is none. */
    ZCompletion *completionObject(bool create = true);
    bool handleSignals() const;

    virtual void setCompletionMode(ZCompletion::CompletionMode mode);
    ZCompletion::CompletionMode completionMode() const;

    /** When set, Return is consumed here instead of reaching a dialog's default button. */
    void setTrapReturnKey(bool trap);
    bool trapReturnKey() const;

    /** The popup list of matches; null until it was first needed. */
    QAbstractItemView *completionBox() const;

    /** Sets @p text; with @p marked the part after what was typed stays selected. */
    void setCompletedText(const QString &text, bool marked);

public Q_SLOTS:
    /** Shows @p items in the popup list (hides it when there is nothing to choose). */
    void setCompletedItems(const QStringList &items, bool autoSuggest = true);

Q_SIGNALS:
    /** Return or Enter was pressed, with the text at that moment. */
    void returnKeyPressed(const QString &text);
    /** An entry of the popup list was chosen. */
    void completionBoxActivated(const QString &text);
    void completionModeChanged(ZCompletion::CompletionMode mode);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class ZLineEditPrivate;
    std::unique_ptr<ZLineEditPrivate> const d;
};

#endif
