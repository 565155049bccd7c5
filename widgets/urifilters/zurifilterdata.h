#ifndef ZURIFILTERDATA_H
#define ZURIFILTERDATA_H

#include "veskwidgets_export.h"

#include <QChar>
#include <QFlags>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class ZUriFilterDataPrivate;
class ZUriFilterPlugin;
class ZUriFilterSearchProvider;

/**
 * What travels through the chain of URI filter plug-ins: the text a user
 * typed, the URL it has become so far, what it turned out to be, and what
 * search plug-ins found out about it.
 *
 * The URL is always kept with its path segments normalised. Only plug-ins
 * change the URL, the type, the error text, the arguments and the search
 * results (through the helpers of ZUriFilterPlugin); the application sets
 * the options before filtering.
 *
 * The search providers listed after a search plug-in ran belong to that
 * plug-in: do not use them once it is gone. Copies share them.
 */
class VESKWIDGETS_EXPORT ZUriFilterData
{
public:
    /** What the input turned out to be; only the icon lookup gives them meaning here. */
    enum UriTypes {
        Url = 0,
        UriType1 = 1,
        UriType2 = 2,
        Executable = 3,
        Help = 4,
        Shell = 5,
        UriType6 = 6,
        UriType7 = 7,
        Unknown = 8,
    };

    /** Options that search plug-ins read; stored and handed over unchanged. */
    enum SearchFilterOption {
        SearchFilterOptionNone = 0x0,
        /** Answer the providers the text names, without building a URL. */
        ProvidersOnly = 0x1,
        /** Answer the user's preferred providers for the text. */
        PreferredProvidersOnly = 0x2,
        /** Answer every provider there is. */
        AvailableProvidersOnly = 0x4,
    };
    Q_DECLARE_FLAGS(SearchFilterOptions, SearchFilterOption)

    /** An empty URL and typed text. */
    ZUriFilterData();
    /** @p url, typed as its QUrl::toString(). */
    explicit ZUriFilterData(const QUrl &url);
    /** @p text as typed, its URL read with QUrl::fromUserInput(). */
    explicit ZUriFilterData(const QString &text);
    ZUriFilterData(const ZUriFilterData &other);
    ZUriFilterData &operator=(const ZUriFilterData &other);
    ~ZUriFilterData();

    /** Starts over with @p url: everything plug-ins and the application set is dropped. */
    void setData(const QUrl &url);
    /** Starts over with @p text, its URL read by QUrl's own (tolerant) parser. */
    void setData(const QString &text);
    ZUriFilterData &operator=(const QUrl &url);
    ZUriFilterData &operator=(const QString &text);

    QUrl uri() const;
    QString errorMsg() const;
    UriTypes uriType() const;
    QString absolutePath() const;
    bool hasAbsolutePath() const;
    QString argsAndOptions() const;
    bool hasArgsAndOptions() const;
    bool checkForExecutables() const;
    QString typedString() const;
    QString searchTerm() const;
    QChar searchTermSeparator() const;
    QString searchProvider() const;
    /** The names of the providers search plug-ins added, in order. */
    QStringList preferredSearchProviders() const;
    QStringList alternateSearchProviders() const;
    QString alternateDefaultSearchProvider() const;
    QString defaultUrlScheme() const;
    SearchFilterOptions searchFilteringOptions() const;

    /** A copy of the provider named @p provider; an empty one when there is none. */
    ZUriFilterSearchProvider queryForSearchProvider(const QString &provider) const;
    /**
     * What to type to search with @p provider: its first key, the search
     * term separator and the search term. Empty when there is no such
     * provider.
     */
    QString queryForPreferredSearchProvider(const QString &provider) const;
    /** The keys of @p provider; empty when there is no such provider. */
    QStringList allQueriesForSearchProvider(const QString &provider) const;
    /** The icon name of @p provider; empty when there is no such provider. */
    QString iconNameForPreferredSearchProvider(const QString &provider) const;

    /**
     * Stores the absolute local path of the input. Refused (false, the old
     * path kept) when the URL has a scheme other than "file".
     */
    bool setAbsolutePath(const QString &path);
    void setCheckForExecutables(bool check);
    void setAlternateSearchProviders(const QStringList &providers);
    void setAlternateDefaultSearchProvider(const QString &provider);
    void setDefaultUrlScheme(const QString &scheme);
    void setSearchFilteringOptions(SearchFilterOptions options);

    /**
     * The icon for the URL and its type; worked out again only after one
     * of them changed.
     */
    QString iconName();

private:
    friend class ZUriFilterPlugin;
    QSharedDataPointer<ZUriFilterDataPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZUriFilterData::SearchFilterOptions)

#endif
