#ifndef DIALOGDRIVER_H
#define DIALOGDRIVER_H

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <functional>

/**
 * Answers the dialogs that code under test shows, the way a user would:
 * each time a top-level dialog is shown, the action runs on the next turn
 * of the event loop that showed it (so a modal exec() is already waiting).
 */
class DialogDriver : public QObject
{
public:
    using Action = std::function<void(QDialog *dialog)>;

    explicit DialogDriver(Action action = Action())
        : m_action(std::move(action))
    {
        qApp->installEventFilter(this);
    }
    ~DialogDriver() override
    {
        qApp->removeEventFilter(this);
    }

    void setAction(Action action)
    {
        m_action = std::move(action);
    }
    /** How many dialogs were shown since the driver was made. */
    int shown() const
    {
        return m_shown;
    }
    QDialog *last() const
    {
        return m_last.data();
    }

    static QPushButton *button(QDialog *dialog, QDialogButtonBox::StandardButton which)
    {
        const auto boxes = dialog->findChildren<QDialogButtonBox *>();
        for (QDialogButtonBox *box : boxes) {
            if (QPushButton *found = box->button(which)) {
                return found;
            }
        }
        return nullptr;
    }
    /** The dialog's first push button showing @p text (with its "&"), or null. */
    static QPushButton *buttonWithText(QDialog *dialog, const QString &text)
    {
        const auto buttons = dialog->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (button->text() == text) {
                return button;
            }
        }
        return nullptr;
    }
    /** The push buttons of the dialog's button boxes, in the order they show. */
    static QStringList buttonTexts(QDialog *dialog)
    {
        QStringList texts;
        const auto boxes = dialog->findChildren<QDialogButtonBox *>();
        for (QDialogButtonBox *box : boxes) {
            QList<QAbstractButton *> buttons = box->buttons();
            std::sort(buttons.begin(), buttons.end(), [](QAbstractButton *a, QAbstractButton *b) {
                return a->x() < b->x();
            });
            for (QAbstractButton *b : buttons) {
                if (b->isVisible()) {
                    texts << b->text();
                }
            }
        }
        return texts;
    }

    static Action clicking(QDialogButtonBox::StandardButton which, bool checkDontAskAgain = false)
    {
        return [which, checkDontAskAgain](QDialog *dialog) {
            if (checkDontAskAgain) {
                checkBox(dialog);
            }
            QPushButton *b = button(dialog, which);
            QVERIFY2(b, "the dialog lacks the button to press");
            b->click();
        };
    }
    static Action escaping(bool checkDontAskAgain = false)
    {
        return [checkDontAskAgain](QDialog *dialog) {
            if (checkDontAskAgain) {
                checkBox(dialog);
            }
            QTest::keyClick(dialog, Qt::Key_Escape);
        };
    }
    static Action closing(bool checkDontAskAgain = false)
    {
        return [checkDontAskAgain](QDialog *dialog) {
            if (checkDontAskAgain) {
                checkBox(dialog);
            }
            dialog->close();
        };
    }
    static void checkBox(QDialog *dialog)
    {
        const auto boxes = dialog->findChildren<QCheckBox *>();
        for (QCheckBox *box : boxes) {
            if (box->isVisible()) {
                box->setChecked(true);
            }
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (dialog && dialog->isWindow()) {
                ++m_shown;
                m_last = dialog;
                QPointer<QDialog> guard(dialog);
                QMetaObject::invokeMethod(
                    this,
                    [this, guard] {
                        if (guard && m_action) {
                            m_action(guard);
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    Action m_action;
    int m_shown = 0;
    QPointer<QDialog> m_last;
};

/**
 * The clear button of a line edit fades with an animation that outlives a
 * deleted line edit until the next animation tick. Runs one fade to its
 * end, so that every earlier one has ended too and nothing is left for the
 * leak checker at exit: for a suite's cleanupTestCase().
 */
inline bool finishLineEditFades()
{
    QLineEdit edit;
    edit.setClearButtonEnabled(true);
    edit.show();
    edit.setText(QStringLiteral("x"));
    QToolButton *clear = edit.findChild<QToolButton *>();
    if (!clear) {
        return false;
    }
    if (!QTest::qWaitFor([clear] { return clear->property("opacity").toReal() == 1.0; })) {
        return false;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

#endif
