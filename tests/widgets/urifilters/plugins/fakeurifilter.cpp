/*
 * Gives fixed, predictable answers to filter requests, so that a test can read off the data record
 * what a chain of such plug-ins did. filterUri appends the object name to the error text, then
 * hands the record to one of three private filters picked by that name, which the constructor set.
 * Those filters read the typed text, not the URL an earlier plug-in left, and share the providers
 * made in the constructor.
 */
#include "fakeurifilter.h"

#include <QRegularExpression>
#include <QUrlQuery>

FakeUriFilter::FakeUriFilter(QObject *parent, const QVariantList &)
    : ZUriFilterPlugin(QStringLiteral(FAKE_FILTER_NAME), parent)
    , m_webSearch(new ZUriFilterSearchProvider)
    , m_questions(new ZUriFilterSearchProvider)
    , m_empty(new ZUriFilterSearchProvider)
{
    m_webSearch->setName(QStringLiteral("Web Search"));
    // The first key serves as the default one: the tests expect "ws:green tea" as this provider's
    // query.
    m_webSearch->setKeys({QStringLiteral("ws"), QStringLiteral("web")});
    m_webSearch->setIconName(QStringLiteral("web-search-icon"));
    m_webSearch->setDesktopEntryName(QStringLiteral("websearch"));
    m_questions->setName(QStringLiteral("Q&A Site"));
    m_questions->setKeys({QStringLiteral("qa")});
    m_questions->setIconName(QStringLiteral("qa-icon"));
}

FakeUriFilter::~FakeUriFilter() = default;

bool FakeUriFilter::filterUri(ZUriFilterData &data) const
{
    // Written before the name is looked at, so a plug-in that then returns false leaves its mark
    // too.
    setErrorMsg(data, data.errorMsg() + objectName() + QLatin1Char(';'));
    const QString name = objectName();
    if (name == QLatin1String("zurilocalfilter")) {
        return filterLocal(data);
    }
    if (name == QLatin1String("zuriikwsfilter")) {
        return filterKeywords(data);
    }
    if (name == QLatin1String("zurisearchfilter")) {
        return filterShortcut(data);
    }
    return false;
}

bool FakeUriFilter::filterLocal(ZUriFilterData &data) const
{
    const QString text = data.typedString();
    if (!text.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const int space = text.indexOf(QLatin1Char(' '));
    // "/tmp/x --force" has its space at index 6: path "/tmp/x", arguments "--force". Without a
    // space indexOf gives -1 and the whole text is the path.
    if (space > 0) {
        setArguments(data, text.mid(space + 1));
    }
    setFilteredUri(data, QUrl::fromLocalFile(text.left(space > 0 ? space : text.size())));
    setUriType(data, ZUriFilterData::Url);
    return true;
}

bool FakeUriFilter::filterKeywords(ZUriFilterData &data) const
{
    const QString text = data.typedString();
    if (text == QLatin1String("unfiltered")) {
        return false;
    }
    if (data.searchFilteringOptions() & ZUriFilterData::PreferredProvidersOnly) {
        if (text == QLatin1String("no providers")) {
            return true;
        }
        setSearchProvider(data, m_webSearch->name(), text, QLatin1Char(':'));
        if (text == QLatin1String("hostile")) {
            setSearchProviders(data, {nullptr, m_empty.get()});
        } else {
            setSearchProviders(data, {m_webSearch.get(), m_questions.get()});
        }
        return true;
    }
    // Shortcuts such as "ws:tea" and paths are refused here; otherwise this filter would overwrite
    // the file URL that the local filter sets ahead of it.
    if (text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('/'))) {
        return false;
    }
    QUrl url(QStringLiteral("https://search.example/ws"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), text);
    url.setQuery(query);
    setFilteredUri(data, url);
    setUriType(data, ZUriFilterData::Url);
    return true;
}

bool FakeUriFilter::filterShortcut(ZUriFilterData &data) const
{
    static const QRegularExpression shortcut(QStringLiteral("^(\\w+):(.*)$"));
    const QRegularExpressionMatch match = shortcut.match(data.typedString());
    if (!match.hasMatch()) {
        return false;
    }
    const QString key = match.captured(1);
    const ZUriFilterSearchProvider *provider = nullptr;
    if (m_webSearch->keys().contains(key)) {
        provider = m_webSearch.get();
    } else if (m_questions->keys().contains(key)) {
        provider = m_questions.get();
    } else {
        return false;
    }
    // The URL takes the key as typed, so "web:tea" ends up under /web although the provider's
    // first key is "ws".
    QUrl url(QStringLiteral("https://search.example/") + key);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), match.captured(2));
    url.setQuery(query);
    setFilteredUri(data, url);
    setUriType(data, ZUriFilterData::Url);
    setSearchProvider(data, provider->name(), match.captured(2), QLatin1Char(':'));
    return true;
}
