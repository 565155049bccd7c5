/*
 * Holds the box's completion and Return-key settings apart from the line edit, so that one
 * installed later starts with the same settings.
 */
#ifndef ZCOMBOBOX_P_H
#define ZCOMBOBOX_P_H

#include "zcombobox.h"

#include <QPointer>

class ZComboBoxPrivate
{
public:
    explicit ZComboBoxPrivate(ZComboBox *q)
        : q(q)
    {
    }
    void installLineEdit();

    ZComboBox *const q;
    /* Becomes null by itself when the object is deleted elsewhere. */
    QPointer<ZCompletion> completion;
    bool ownsCompletion = false;
    bool handleSignals = true;
    bool trapReturnKey = false;
    ZCompletion::CompletionMode mode = ZCompletion::CompletionPopup;
};

#endif
