#ifndef VESK_NETRC_H
#define VESK_NETRC_H

#include "veskcore_export.h"

#include <QFlags>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class QUrl;

namespace Vesk
{
class NetRCPrivate;

/**
 * Auto-login entries from the user's netrc files: "vesknetrc" in the
 * configuration folder and, when a lookup asks for it, "~/.netrc".
 *
 * A file is read only when it belongs to the current user and its mode
 * is exactly 0600. Entries are read on first use and kept; reload()
 * makes every later lookup read the files again. The object is shared
 * by the whole process and may be used from any thread.
 */
class VESKCORE_EXPORT NetRC
{
public:
    /** One entry of a netrc file. */
    struct AutoLogin {
        QString type;
        QString machine;
        QString login;
        QString password;
        /** Macro name to its definitions, each one text of lines. */
        QMap<QString, QStringList> macdef;
    };

    enum LookUpModeFlag {
        MatchExact = 0x2, ///< an entry for the URL's host
        MatchDefault = 0x4, ///< an entry "default"
        MatchPreset = 0x8, ///< an entry "preset"
    };
    Q_DECLARE_FLAGS(LookUpMode, LookUpModeFlag)

    static NetRC *self();

    /**
     * Fills @p login from the best entry of @p type (the URL's scheme
     * when empty) for @p url. When @p login's login member is set, only
     * entries with that login are taken. An exact entry wins over the
     * "default" and "preset" ones; among those the last one read wins.
     * ".netrc" is consulted only when @p readHomeNetrc is true.
     *
     * @return true when an entry was copied into @p login; otherwise
     * @p login is left untouched.
     */
    bool lookup(const QUrl &url,
                AutoLogin &login,
                bool readHomeNetrc = false,
                const QString &type = QString(),
                LookUpMode mode = LookUpMode(MatchExact) | MatchDefault);

    /** Makes the following lookups read the files again. */
    void reload();

private:
    NetRC();
    ~NetRC();
    Q_DISABLE_COPY(NetRC)

    std::unique_ptr<NetRCPrivate> d;
};
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Vesk::NetRC::LookUpMode)

#endif
