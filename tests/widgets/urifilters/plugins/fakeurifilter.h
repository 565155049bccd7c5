#ifndef FAKEURIFILTER_H
#define FAKEURIFILTER_H

#include "zurifilterplugin.h"
#include "zurifiltersearchprovider.h"

#include <QVariantList>

#include <memory>

/**
 * A stand-in URI filter whose behaviour its name picks (FAKE_FILTER_NAME
 * at build time). Every one of them appends "<name>;" to the data's error
 * text, so that a test reads which plug-ins ran and in what order.
 *
 * - "zurilocalfilter": text starting with '/' becomes a local file URL,
 *   anything after the first space its arguments.
 * - "zurilocalfilter-shadow": an older copy of the same file, filters
 *   nothing.
 * - "zuriikwsfilter": asked for the preferred providers, answers "Web
 *   Search" (keys "ws", "web") and "Q&A Site" (key "qa") with the text as
 *   the search term ("no providers" gives none, "hostile" a null and an
 *   empty provider, "unfiltered" fails); otherwise a plain word becomes a
 *   search URL.
 * - "zurisearchfilter": "key:term" with a key of a provider above becomes
 *   https://search.example/<key>?q=<term>.
 * - "zuriappendfilter": filters nothing.
 */
class FakeUriFilter : public ZUriFilterPlugin
{
    Q_OBJECT

public:
    FakeUriFilter(QObject *parent, const QVariantList &args);
    ~FakeUriFilter() override;

    bool filterUri(ZUriFilterData &data) const override;

private:
    bool filterLocal(ZUriFilterData &data) const;
    bool filterKeywords(ZUriFilterData &data) const;
    bool filterShortcut(ZUriFilterData &data) const;

    // Kept by the plug-in, as search plug-ins do; the data only points to them.
    std::unique_ptr<ZUriFilterSearchProvider> m_webSearch;
    std::unique_ptr<ZUriFilterSearchProvider> m_questions;
    std::unique_ptr<ZUriFilterSearchProvider> m_empty;
};

/** A plug-in whose factory makes no URI filter at all. */
class NotAFilter : public QObject
{
    Q_OBJECT

public:
    NotAFilter(QObject *parent, const QVariantList &)
        : QObject(parent)
    {
    }
};

#endif
