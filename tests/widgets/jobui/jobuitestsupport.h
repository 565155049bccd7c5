#ifndef JOBUITESTSUPPORT_H
#define JOBUITESTSUPPORT_H

// What the suites of the job UI delegate and its ask-user handler share:
// a job to ask for, the configuration files the questions read and write,
// and ways to look into the dialogs they show. Header only; a suite that
// uses none of the library (the load suite) pulls in nothing by including it.

#include "zconfig.h"
#include "zconfiggroup.h"
#include "zjob.h"
#include "zsqueezedtextlabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardPaths>
#include <QStringList>
#include <QTextDocument>

namespace JobUiTestSupport
{
/** A job that does nothing until told to finish. */
class TestJob : public ZJob
{
public:
    void start() override
    {
    }
    void finishNow()
    {
        emitResult();
    }
};

/** A name that renders differently from what it is wherever markup is read. */
inline const QString hostileName = QStringLiteral("<b>x</b>&amp;<nl/>y");

// "" stands for an absent entry.
inline QString configValue(const QString &file, const QString &group, const QString &key)
{
    const ZConfig config(file, ZConfig::NoGlobals);
    return config.group(group).readEntry(key, QString());
}

inline void setConfigValue(const QString &file, const QString &group, const QString &key, const QString &value)
{
    ZConfig config(file, ZConfig::NoGlobals);
    ZConfigGroup g = config.group(group);
    if (value.isEmpty()) {
        g.deleteEntry(key);
    } else {
        g.writeEntry(key, value);
    }
    config.sync();
}

inline QString appConfigName()
{
    return QCoreApplication::applicationName() + QStringLiteral("rc");
}

/** Removes every file a question may keep an answer in. */
inline void clearConfig()
{
    for (const QString &name : {QStringLiteral("veskrc"), QStringLiteral("veskslaverc"), appConfigName()}) {
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + name);
    }
}

/** Deletes every dialog left open, so that none answers in the next test. */
inline void deleteDialogs()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(w)) {
            delete w;
        }
    }
}

// Whether @p text shows in the dialog as it is: in an editor, a list, or a
// label that does not render it as markup.
inline bool showsExactly(QDialog *dialog, const QString &text)
{
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
        if (edit->text().contains(text)) {
            return true;
        }
    }
    for (QListWidget *list : dialog->findChildren<QListWidget *>()) {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == text) {
                return true;
            }
        }
    }
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        auto *squeezed = qobject_cast<ZSqueezedTextLabel *>(label);
        const QString shown = squeezed ? squeezed->fullText() : label->text();
        const bool plain = label->textFormat() == Qt::PlainText || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(shown));
        if (plain && shown.contains(text)) {
            return true;
        }
    }
    return false;
}

// The visible button showing @p text; when there is none the dialog is
// closed, so that a failing test does not wait for it for ever.
inline QAbstractButton *buttonWithText(QDialog *dialog, const QString &text)
{
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->text() == text && button->isVisible()) {
            return button;
        }
    }
    dialog->reject();
    return nullptr;
}

/** The class names of @p object's children, sorted. */
inline QStringList childClasses(QObject *object)
{
    QStringList names;
    for (QObject *child : object->children()) {
        names << QString::fromLatin1(child->metaObject()->className());
    }
    names.sort();
    return names;
}

/** The handlers a delegate makes for itself, as childClasses() lists them. */
inline const QStringList defaultHandlerClasses{
    QStringLiteral("Vesk::WidgetsAskUserActionHandler"),
    QStringLiteral("Vesk::WidgetsOpenOrExecuteFileHandler"),
    QStringLiteral("Vesk::WidgetsOpenWithHandler"),
    QStringLiteral("Vesk::WidgetsUntrustedProgramHandler"),
};
}

#endif
