#ifndef ZURLCOMBOBOX_H
#define ZURLCOMBOBOX_H

#include "veskwidgets_export.h"

#include <zcombobox.h>

#include <QIcon>
#include <QStringList>
#include <QUrl>

#include <memory>

class ZUrlComboBoxPrivate;

/**
 * A combo box of recently used locations below a few fixed default
 * entries. Each entry is a URL shown as a local path or a URL with its
 * icon; the list holds at most maxItems() entries, setUrl() selects a URL
 * or adds it, and the current entry can be dragged out by its icon.
 */
class VESKWIDGETS_EXPORT ZUrlComboBox : public ZComboBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList urls READ urls WRITE setUrls DESIGNABLE true)
    Q_PROPERTY(int maxItems READ maxItems WRITE setMaxItems DESIGNABLE true)

public:
    /** Folders: folder icons and a trailing "/" on every path; Files: a file list. */
    enum Mode {
        Files = -1,
        Both = 0,
        Folders = 1,
    };
    Q_ENUM(Mode)

    /** Which end of a too long list setUrls() drops. */
    enum OverLoadResolving {
        RemoveFromTop,
        RemoveFromBottom,
    };
    Q_ENUM(OverLoadResolving)

    explicit ZUrlComboBox(Mode mode, QWidget *parent = nullptr);
    ZUrlComboBox(Mode mode, bool rw, QWidget *parent = nullptr);
    ~ZUrlComboBox() override;

    /** Replaces the entries below the defaults, dropping from the bottom when there are too many. */
    void setUrls(const QStringList &urls);
    void setUrls(const QStringList &urls, OverLoadResolving remove);
    /** The entries below the defaults; local paths as "file" URLs. */
    QStringList urls() const;

    void setMaxItems(int max);
    int maxItems() const;

    /** Removes the entries of @p url; with @p checkDefaultURLs the matching defaults too. */
    void removeUrl(const QUrl &url, bool checkDefaultURLs = true);

    /** A default entry with the icon of @p url. */
    void addDefaultUrl(const QUrl &url, const QString &text = QString());
    /** A default entry with @p icon; shown from the next refill (setDefaults(), setUrls(), setUrl(), setMaxItems()). */
    void addDefaultUrl(const QUrl &url, const QIcon &icon, const QString &text = QString());
    /** Shows the defaults alone. */
    void setDefaults();

    /** The completion object gets the sorted order. */
    void setCompletionObject(ZCompletion *completion, bool handleSignals = true) override;

public Q_SLOTS:
    /** Selects the entry of @p url, or adds one (replacing the one the previous call added). */
    void setUrl(const QUrl &url);

Q_SIGNALS:
    void urlActivated(const QUrl &url);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    friend class ZUrlComboBoxPrivate;
    std::unique_ptr<ZUrlComboBoxPrivate> const d;
};

#endif
