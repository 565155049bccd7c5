#ifndef ZCOMBOBOX_H
#define ZCOMBOBOX_H

#include "brix5completion_export.h"
#include "zcompletion.h"

#include <QComboBox>

#include <memory>

class ZComboBoxPrivate;
class ZLineEdit;

/**
 * A combo box whose editable form completes with a ZCompletion through
 * its ZLineEdit, and that reports Return with the text.
 */
class BRIX5COMPLETION_EXPORT ZComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(bool trapReturnKey READ trapReturnKey WRITE setTrapReturnKey)

public:
    /** A read-only combo box. */
    explicit ZComboBox(QWidget *parent = nullptr);
    /** Editable (with a ZLineEdit) when @p rw. */
    explicit ZComboBox(bool rw, QWidget *parent = nullptr);
    ~ZComboBox() override;

    /** Switches editing on (with a ZLineEdit) or off; the completion object stays. */
    void setEditable(bool editable);

    /** Uses @p completion (not owned) in the line edit, now and when the box becomes editable. */
    virtual void setCompletionObject(ZCompletion *completion, bool handleSignals = true);
    /** The completion object, made (owned by the box) on first use. */
    ZCompletion *completionObject();

    void setCompletionMode(ZCompletion::CompletionMode mode);
    ZCompletion::CompletionMode completionMode() const;

    /** When set, Return stays in the box instead of reaching a dialog's default button. */
    void setTrapReturnKey(bool trap);
    bool trapReturnKey() const;

    /** The line edit when it is a ZLineEdit, else null. */
    ZLineEdit *zLineEdit() const;

Q_SIGNALS:
    void returnPressed();
    void returnPressed(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class ZComboBoxPrivate;
    std::unique_ptr<ZComboBoxPrivate> const d;
};

#endif
