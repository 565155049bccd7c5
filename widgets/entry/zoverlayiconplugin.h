#ifndef ZOVERLAYICONPLUGIN_H
#define ZOVERLAYICONPLUGIN_H

#include "veskwidgets_export.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

/**
 * The base of plug-ins that give file views overlay icons (a version-control
 * state, a sync state...). Applications load such plug-ins themselves; a
 * subclass answers overlaysFor() and announces later changes with
 * overlaysChanged().
 */
class VESKWIDGETS_EXPORT ZOverlayIconPlugin : public QObject
{
    Q_OBJECT

public:
    explicit ZOverlayIconPlugin(QObject *parent = nullptr);
    ~ZOverlayIconPlugin() override;

    /** The names of the overlay icons that apply to @p item now, most important first. */
    virtual QStringList overlaysFor(const QUrl &item) = 0;

Q_SIGNALS:
    /** The overlays of @p url became @p overlays. */
    void overlaysChanged(const QUrl &url, const QStringList &overlays);
};

#endif
