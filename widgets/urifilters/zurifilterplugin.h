#ifndef ZURIFILTERPLUGIN_H
#define ZURIFILTERPLUGIN_H

#include "veskwidgets_export.h"
#include "zurifilterdata.h"

#include <QList>
#include <QObject>

class QHostInfo;
class QWidget;
class ZUriFilterSearchProvider;

/**
 * The base of URI filter plug-ins: one step of the chain that ZUriFilter
 * runs on what a user typed.
 *
 * A plug-in is a shared library in the plug-in folder "brix5/urifilters"
 * whose ZPluginFactory makes one ZUriFilterPlugin. Its object name (the
 * name given to this constructor) is what applications select it by; its
 * metadata value "X-Oprel-InitialPreference" (an integer, 0 by default)
 * places it in the chain: higher values run earlier.
 *
 * A plug-in changes the data only through the protected helpers below.
 */
class VESKWIDGETS_EXPORT ZUriFilterPlugin : public QObject
{
    Q_OBJECT

public:
    explicit ZUriFilterPlugin(const QString &name, QObject *parent = nullptr);
    ~ZUriFilterPlugin() override;

    /** Filters @p data; true when the plug-in changed it. */
    virtual bool filterUri(ZUriFilterData &data) const = 0;

    /** A settings page for this filter; none by default. */
    virtual QWidget *configModule(QWidget *parent = nullptr, const char *name = nullptr) const;

    /** The name settings show for this filter: its object name by default. */
    virtual QString configName() const;

protected:
    void setFilteredUri(ZUriFilterData &data, const QUrl &uri) const;
    void setErrorMsg(ZUriFilterData &data, const QString &errorMsg) const;
    void setUriType(ZUriFilterData &data, ZUriFilterData::UriTypes type) const;
    void setArguments(ZUriFilterData &data, const QString &args) const;
    void setSearchProvider(ZUriFilterData &data, const QString &provider, const QString &term, const QChar &separator) const;
    /**
     * Appends the names of @p providers to the preferred providers of
     * @p data and records the providers themselves, which stay this
     * plug-in's. A later provider of the same name replaces an earlier one.
     */
    void setSearchProviders(ZUriFilterData &data, const QList<ZUriFilterSearchProvider *> &providers) const;
    /** The icon ZUriFilterData::iconName() gives for @p uri of type @p type. */
    QString iconNameFor(const QUrl &uri, ZUriFilterData::UriTypes type) const;
    /** Looks @p hostName up through the shared DNS cache, waiting at most @p timeout ms. */
    QHostInfo resolveName(const QString &hostName, unsigned long timeout) const;
};

#endif
