#ifndef ZURIFILTER_H
#define ZURIFILTER_H

#include "veskwidgets_export.h"

#include <QFlags>
#include <QStringList>
#include <QUrl>

#include <memory>

class ZUriFilterData;
class ZUriFilterPrivate;

/**
 * Turns what a user typed into a URL by running it through the URI filter
 * plug-ins of "brix5/urifilters" (see ZUriFilterPlugin), in the order of
 * their "X-Oprel-InitialPreference".
 *
 * Every filter call takes a list of plug-in names: only those plug-ins
 * run, all of them when the list is empty. Each selected plug-in sees the
 * data as the ones before it left it; a call is true when at least one of
 * them filtered it.
 *
 * Use it on one thread, normally the GUI thread.
 */
class VESKWIDGETS_EXPORT ZUriFilter
{
public:
    enum SearchFilterType {
        NormalTextFilter = 0x0,
        /** The keyword search plug-in, "zuriikwsfilter". */
        KeywordFilter = 0x1,
        /** The web-shortcut plug-in, "zurisearchfilter". */
        ShortcutFilter = 0x2,
    };
    Q_DECLARE_FLAGS(SearchFilterTypes, SearchFilterType)

    /**
     * The filter of the process, made (and its plug-ins loaded) on first
     * use. Null once it was destroyed at the end of the process.
     */
    static ZUriFilter *self();

    /** A filter of its own, with its plug-ins freshly loaded. */
    ZUriFilter();
    ~ZUriFilter();

    ZUriFilter(const ZUriFilter &) = delete;
    ZUriFilter &operator=(const ZUriFilter &) = delete;

    bool filterUri(ZUriFilterData &data, const QStringList &filters = QStringList());
    /** Filters @p uri in place; unchanged when no plug-in filtered it. */
    bool filterUri(QUrl &uri, const QStringList &filters = QStringList());
    /** Filters the typed text @p uri in place, as the text of the filtered URL. */
    bool filterUri(QString &uri, const QStringList &filters = QStringList());

    /** The filtered URL; @p uri with its path normalised when nothing filtered it. */
    QUrl filteredUri(const QUrl &uri, const QStringList &filters = QStringList());
    QString filteredUri(const QString &uri, const QStringList &filters = QStringList());

    /** Runs the search plug-ins that @p types selects (every plug-in for none). */
    bool filterSearchUri(ZUriFilterData &data, SearchFilterTypes types);
    /** Runs both search plug-ins. */
    bool filterSearchUri(ZUriFilterData &data);

    /** The names of the loaded plug-ins in chain order. */
    QStringList pluginNames() const;

    /**
     * Loads the plug-ins and appends them to the chain. The filter loads
     * them when it is made; loading again adds a second copy of each.
     */
    void loadPlugins();

private:
    std::unique_ptr<ZUriFilterPrivate> const d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZUriFilter::SearchFilterTypes)

#endif
