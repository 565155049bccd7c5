/*
 * Keeps a provider's values in a private object that is created with the provider and copied by
 * value. Since the copy operations are declared, no move is generated that could leave the pointer
 * null, so the getters and setters use it unchecked.
 */
#include "zurifiltersearchprovider.h"

class ZUriFilterSearchProviderPrivate
{
public:
    QString desktopEntryName;
    QString iconName;
    QString name;
    QStringList keys;
};

ZUriFilterSearchProvider::ZUriFilterSearchProvider()
    : d(new ZUriFilterSearchProviderPrivate)
{
}

// A subclass copied through this type keeps its stored icon name but loses its own iconName().
ZUriFilterSearchProvider::ZUriFilterSearchProvider(const ZUriFilterSearchProvider &other)
    : d(new ZUriFilterSearchProviderPrivate(*other.d))
{
}

ZUriFilterSearchProvider &ZUriFilterSearchProvider::operator=(const ZUriFilterSearchProvider &other)
{
    if (this != &other) {
        *d = *other.d;
    }
    return *this;
}

ZUriFilterSearchProvider::~ZUriFilterSearchProvider() = default;

QString ZUriFilterSearchProvider::desktopEntryName() const
{
    return d->desktopEntryName;
}

QString ZUriFilterSearchProvider::iconName() const
{
    return d->iconName;
}

QString ZUriFilterSearchProvider::name() const
{
    return d->name;
}

QStringList ZUriFilterSearchProvider::keys() const
{
    return d->keys;
}

QString ZUriFilterSearchProvider::defaultKey() const
{
    // first() needs a non-empty list. The order of the keys counts: "wp", "wiki" gives "wp".
    return d->keys.isEmpty() ? QString() : d->keys.first();
}

void ZUriFilterSearchProvider::setDesktopEntryName(const QString &desktopEntryName)
{
    d->desktopEntryName = desktopEntryName;
}

void ZUriFilterSearchProvider::setIconName(const QString &iconName)
{
    d->iconName = iconName;
}

void ZUriFilterSearchProvider::setName(const QString &name)
{
    d->name = name;
}

void ZUriFilterSearchProvider::setKeys(const QStringList &keys)
{
    d->keys = keys;
}
