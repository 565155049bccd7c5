#ifndef VESK_SESSIONDATA_P_H
#define VESK_SESSIONDATA_P_H

#include "metadata.h"
#include "veskcore_export.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Vesk
{
class SessionDataPrivate;

/**
 * The values of the user's session that HTTP-family workers receive with
 * their configuration: "Cookies", "Languages", "Charsets", "CacheDir" and
 * "UserAgent".
 *
 * Each thread's scheduler owns one. The values are read on the first
 * configuration of an HTTP-family protocol and kept for the instance's
 * lifetime, so later changes of the cookie settings or the locale are not
 * seen by it.
 */
class VESKCORE_TESTS_EXPORT SessionData : public QObject
{
    Q_OBJECT
public:
    SessionData();
    ~SessionData() override;

    /**
     * Fills the session keys of @p configData that are missing or empty,
     * when @p protocol begins with "http" or "webdav" (in any case); a
     * value already there is never replaced. Other protocols are left
     * alone and do not make the session values be read.
     */
    void configDataFor(MetaData &configData, const QString &protocol);

    /**
     * Reads the session values anew and refreshes the protocol manager's
     * configuration; worker settings stored at run time on this thread
     * stay.
     */
    void reset();

private:
    std::unique_ptr<SessionDataPrivate> const d;
};
}

#endif
