#ifndef ZLINEEDIT_P_H
#define ZLINEEDIT_P_H

#include "zlineedit.h"

#include <QPointer>

class QCompleter;
class QStringListModel;

class ZLineEditPrivate
{
public:
    explicit ZLineEditPrivate(ZLineEdit *q);

    void connectCompletion();
    void disconnectCompletion();
    void textEdited(const QString &text);
    void completionMatch(const QString &match);
    void completionMatches(const QStringList &matches);
    void completeNow();
    void ensurePopup();
    bool inPopupMode() const;

    ZLineEdit *const q;
    QPointer<ZCompletion> completion;
    bool ownsCompletion = false;
    bool handleSignals = true;
    bool trapReturnKey = false;
    ZCompletion::CompletionMode mode = ZCompletion::CompletionPopup;
    // What the user typed, without the selected inline proposal.
    QString userText;
    // Proposals extend the text only after a key that added to it.
    bool mayAutoSuggest = false;
    // Shell and manual completion take a match only when asked for.
    bool explicitRequest = false;
    QCompleter *popup = nullptr;
    QStringListModel *popupModel = nullptr;
    QList<QMetaObject::Connection> connections;
};

#endif
