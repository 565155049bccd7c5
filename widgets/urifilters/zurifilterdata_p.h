#ifndef ZURIFILTERDATA_P_H
#define ZURIFILTERDATA_P_H

#include "zurifilterdata.h"

#include <QMap>
#include <QSharedData>

class ZUriFilterDataPrivate : public QSharedData
{
public:
    void reset(const QUrl &url, const QString &text);

    bool checkForExecutables = true;
    bool wasModified = true;
    ZUriFilterData::UriTypes uriType = ZUriFilterData::Unknown;
    ZUriFilterData::SearchFilterOptions searchFilteringOptions;
    QUrl uri;
    QString typedString;
    QString errorMsg;
    QString iconName;
    QString absolutePath;
    QString argsAndOptions;
    QString searchTerm;
    QString searchProvider;
    QString alternateDefaultSearchProvider;
    QString defaultUrlScheme;
    QChar searchTermSeparator;
    QStringList alternateSearchProviders;
    QStringList preferredSearchProviders;
    // Not owned: the search plug-in that added a provider keeps it.
    QMap<QString, ZUriFilterSearchProvider *> searchProviderMap;
};

// The icon of a filtered URL of the given type.
QString zUriFilterIconName(const QUrl &url, ZUriFilterData::UriTypes type);

#endif
