#ifndef ZURIFILTERSEARCHPROVIDER_H
#define ZURIFILTERSEARCHPROVIDER_H

#include "veskwidgets_export.h"

#include <QString>
#include <QStringList>

#include <memory>

class ZUriFilterSearchProviderPrivate;

/**
 * One web-search provider that a search filter plug-in offers: its name,
 * its icon, the desktop name it was read from and the keys that select it
 * in typed text ("key:term").
 *
 * Search plug-ins create providers and keep them; a ZUriFilterData only
 * points to them. A subclass may compute its icon name itself.
 */
class VESKWIDGETS_EXPORT ZUriFilterSearchProvider
{
public:
    ZUriFilterSearchProvider();
    ZUriFilterSearchProvider(const ZUriFilterSearchProvider &other);
    ZUriFilterSearchProvider &operator=(const ZUriFilterSearchProvider &other);
    virtual ~ZUriFilterSearchProvider();

    QString desktopEntryName() const;
    virtual QString iconName() const;
    QString name() const;
    QStringList keys() const;
    /** The first key; empty when there is none. */
    QString defaultKey() const;

    void setDesktopEntryName(const QString &desktopEntryName);
    void setIconName(const QString &iconName);
    void setName(const QString &name);
    void setKeys(const QStringList &keys);

private:
    std::unique_ptr<ZUriFilterSearchProviderPrivate> d;
};

#endif
