#ifndef VESK_PASTEDIALOG_P_H
#define VESK_PASTEDIALOG_P_H

#include "veskwidgets_export.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace Vesk
{
/**
 * Asks, before pasting data, for a line of text (a file name, say) and for
 * the format to paste the data in.
 */
class VESKWIDGETS_TESTS_EXPORT PasteDialog : public QDialog
{
    Q_OBJECT

public:
    /** @p value starts in the line edit; @p items are the formats offered. */
    PasteDialog(const QString &title, const QString &label, const QString &value, const QStringList &items, QWidget *parent);

    QString lineEditText() const;
    /** The index of the chosen format in the items given. */
    int comboItem() const;

private:
    QLabel *m_label;
    QLineEdit *m_lineEdit;
    QComboBox *m_comboBox;
};
}

#endif
