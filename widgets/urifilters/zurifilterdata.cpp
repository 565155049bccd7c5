/*
 * Keeps the state of one filtering run: the input as typed, the URL made from it, its type and the
 * search details. Constructing from a URL or text, or assigning either, goes through reset(),
 * which drops the results of the previous input. Most accessors merely read or write a field. The
 * query methods look a provider up in the map, and iconName() works out its answer when first
 * asked and then remembers it.
 */
#include "zurifilterdata.h"
#include "zurifilterdata_p.h"
#include "zurifiltersearchprovider.h"

#include <vesk_global.h>

#include <ziconloader.h>
#include <zservice.h>

static QUrl normalised(const QUrl &url)
{
    return url.adjusted(QUrl::NormalizePathSegments);
}

// Returns the fields to their starting values and then holds the new input. A field added to the
// class needs a line here, or its old value would survive into the next input.
void ZUriFilterDataPrivate::reset(const QUrl &url, const QString &text)
{
    checkForExecutables = true;
    // Makes the next iconName() call compute the icon again for the new URL.
    wasModified = true;
    uriType = ZUriFilterData::Unknown;
    searchFilteringOptions = ZUriFilterData::SearchFilterOptionNone;
    uri = normalised(url);
    typedString = text;
    errorMsg.clear();
    iconName.clear();
    absolutePath.clear();
    argsAndOptions.clear();
    searchTerm.clear();
    searchProvider.clear();
    alternateDefaultSearchProvider.clear();
    defaultUrlScheme.clear();
    searchTermSeparator = QChar();
    alternateSearchProviders.clear();
    preferredSearchProviders.clear();
    searchProviderMap.clear();
}

// Chooses an icon name from the type, using the URL just for Url and Executable. Types that reach
// the end give an empty string.
QString zUriFilterIconName(const QUrl &url, ZUriFilterData::UriTypes type)
{
    switch (type) {
    case ZUriFilterData::Url:
        return Vesk::iconNameForUrl(url);
    case ZUriFilterData::Executable: {
        const QString path = url.path();
        // Takes what follows the last slash: in "/usr/bin/tool" that slash is at 8, so the name
        // starts at 9 and is "tool". Without a slash lastIndexOf() gives -1 and the whole path is
        // used; a path ending in a slash gives an empty name and the generic icon.
        const QString exeName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (exeName.isEmpty()) {
            return QStringLiteral("system-run");
        }
        // The choices run from specific to general: the icon of the program's service, then an
        // icon named like the program, then "system-run". A service whose icon is "unknown" is
        // passed over in favour of the later choices.
        const ZService::Ptr service = ZService::serviceByDesktopName(exeName);
        if (service && service->icon() != QLatin1String("unknown")) {
            return service->icon();
        }
        if (!ZIconLoader::global()->iconPath(exeName, ZIconLoader::NoGroup, true).isEmpty()) {
            return exeName;
        }
        return QStringLiteral("system-run");
    }
    case ZUriFilterData::Help:
        return QStringLiteral("zhelpcenter");
    case ZUriFilterData::Shell:
        return QStringLiteral("tervo");
    case ZUriFilterData::UriType6:
    case ZUriFilterData::UriType7:
        return QStringLiteral("error");
    case ZUriFilterData::UriType1:
    case ZUriFilterData::UriType2:
    case ZUriFilterData::Unknown:
        break;
    }
    return QString();
}

// Does not call reset(), so the fields keep the values the private class starts with until data is
// set.
ZUriFilterData::ZUriFilterData()
    : d(new ZUriFilterDataPrivate)
{
}

ZUriFilterData::ZUriFilterData(const QUrl &url)
    : d(new ZUriFilterDataPrivate)
{
    d->reset(url, url.toString());
}

ZUriFilterData::ZUriFilterData(const QString &text)
    : d(new ZUriFilterDataPrivate)
{
    d->reset(QUrl::fromUserInput(text), text);
}

ZUriFilterData::ZUriFilterData(const ZUriFilterData &other) = default;
ZUriFilterData &ZUriFilterData::operator=(const ZUriFilterData &other) = default;
ZUriFilterData::~ZUriFilterData() = default;

void ZUriFilterData::setData(const QUrl &url)
{
    // An object can be used again for another URL, but search terms, error message and options set
    // before this call are gone.
    d->reset(url, url.toString());
}

void ZUriFilterData::setData(const QString &text)
{
    d->reset(QUrl(text), text);
}

ZUriFilterData &ZUriFilterData::operator=(const QUrl &url)
{
    setData(url);
    return *this;
}

ZUriFilterData &ZUriFilterData::operator=(const QString &text)
{
    setData(text);
    return *this;
}

QUrl ZUriFilterData::uri() const
{
    return d->uri;
}

QString ZUriFilterData::errorMsg() const
{
    return d->errorMsg;
}

ZUriFilterData::UriTypes ZUriFilterData::uriType() const
{
    return d->uriType;
}

QString ZUriFilterData::absolutePath() const
{
    return d->absolutePath;
}

bool ZUriFilterData::hasAbsolutePath() const
{
    return !d->absolutePath.isEmpty();
}

QString ZUriFilterData::argsAndOptions() const
{
    return d->argsAndOptions;
}

bool ZUriFilterData::hasArgsAndOptions() const
{
    return !d->argsAndOptions.isEmpty();
}

bool ZUriFilterData::checkForExecutables() const
{
    return d->checkForExecutables;
}

QString ZUriFilterData::typedString() const
{
    return d->typedString;
}

QString ZUriFilterData::searchTerm() const
{
    return d->searchTerm;
}

QChar ZUriFilterData::searchTermSeparator() const
{
    return d->searchTermSeparator;
}

QString ZUriFilterData::searchProvider() const
{
    return d->searchProvider;
}

QStringList ZUriFilterData::preferredSearchProviders() const
{
    return d->preferredSearchProviders;
}

QStringList ZUriFilterData::alternateSearchProviders() const
{
    return d->alternateSearchProviders;
}

QString ZUriFilterData::alternateDefaultSearchProvider() const
{
    return d->alternateDefaultSearchProvider;
}

QString ZUriFilterData::defaultUrlScheme() const
{
    return d->defaultUrlScheme;
}

ZUriFilterData::SearchFilterOptions ZUriFilterData::searchFilteringOptions() const
{
    return d->searchFilteringOptions;
}

ZUriFilterSearchProvider ZUriFilterData::queryForSearchProvider(const QString &provider) const
{
    // value() gives a null pointer for an unknown name and adds nothing to the map. The provider
    // lookups below rely on this too and answer an unknown name with an empty result.
    const ZUriFilterSearchProvider *found = d->searchProviderMap.value(provider);
    return found ? *found : ZUriFilterSearchProvider();
}

// Joins the provider's default key, the separator and the search term: key "gg", separator ":" and
// term "cats" give "gg:cats". An unknown provider gives an empty string.
QString ZUriFilterData::queryForPreferredSearchProvider(const QString &provider) const
{
    const ZUriFilterSearchProvider *found = d->searchProviderMap.value(provider);
    if (!found) {
        return QString();
    }
    // The separator goes in even when it is the null character: the
    // search plug-ins split the query at that position.
    return found->defaultKey() + d->searchTermSeparator + d->searchTerm;
}

QStringList ZUriFilterData::allQueriesForSearchProvider(const QString &provider) const
{
    const ZUriFilterSearchProvider *found = d->searchProviderMap.value(provider);
    return found ? found->keys() : QStringList();
}

QString ZUriFilterData::iconNameForPreferredSearchProvider(const QString &provider) const
{
    const ZUriFilterSearchProvider *found = d->searchProviderMap.value(provider);
    return found ? found->iconName() : QString();
}

bool ZUriFilterData::setAbsolutePath(const QString &path)
{
    if (!d->uri.scheme().isEmpty() && !d->uri.isLocalFile()) {
        return false;
    }
    d->absolutePath = path;
    return true;
}

void ZUriFilterData::setCheckForExecutables(bool check)
{
    d->checkForExecutables = check;
}

void ZUriFilterData::setAlternateSearchProviders(const QStringList &providers)
{
    d->alternateSearchProviders = providers;
}

void ZUriFilterData::setAlternateDefaultSearchProvider(const QString &provider)
{
    d->alternateDefaultSearchProvider = provider;
}

void ZUriFilterData::setDefaultUrlScheme(const QString &scheme)
{
    d->defaultUrlScheme = scheme;
}

void ZUriFilterData::setSearchFilteringOptions(SearchFilterOptions options)
{
    d->searchFilteringOptions = options;
}

QString ZUriFilterData::iconName()
{
    // The lookup may search services and icon themes, so it runs once per change. Code that alters
    // uri or uriType directly has to set wasModified, or the old icon name is returned.
    if (d->wasModified) {
        d->iconName = zUriFilterIconName(d->uri, d->uriType);
        d->wasModified = false;
    }
    return d->iconName;
}
