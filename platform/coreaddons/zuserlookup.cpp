/*
 * Copies passwd and group records out of the C library into Qt value types. Single lookups share
 * one template that supplies the buffer and retries, after which fill() converts the strings; the
 * entry is written only on success. The enumerations instead hold a mutex from rewinding the
 * cursor to closing it.
 */
#include "zuserlookup_p.h"

#include <QByteArray>

#include <cerrno>
#include <mutex>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace
{
// An entry larger than this is refused rather than grown into without end.
constexpr size_t MaxBufferSize = 1024 * 1024;

// sysconf() returns -1 when it has no figure to offer. That, or a suggestion above the limit,
// falls back to 1024 bytes; the result is only a starting size.
size_t initialBufferSize(int sysconfName)
{
    const long suggested = sysconf(sysconfName);
    return suggested > 0 && size_t(suggested) <= MaxBufferSize ? size_t(suggested) : 1024;
}

// Calls a getXXX_r function, growing the buffer while it reports ERANGE.
template<typename Record, typename Call>
bool lookup(int sysconfName, Record *record, Call call, QByteArray *buffer)
{
    size_t size = initialBufferSize(sysconfName);
    for (;;) {
        buffer->resize(int(size));
        Record *found = nullptr;
        const int rc = call(record, buffer->data(), size, &found);
        // A return code of 0 covers two outcomes: a null result pointer then means that no such
        // entry exists, which is not an error.
        if (rc == 0) {
            return found != nullptr;
        }
        // An interrupted call is repeated with the same buffer size.
        if (rc == EINTR) {
            continue;
        }
        // Once the limit itself has been tried, ERANGE ends the loop as well; without this test it
        // would never finish.
        if (rc != ERANGE || size >= MaxBufferSize) {
            return false;
        }
        // Capping lets the limit be tried exactly: from 700000 bytes the next size is 1048576, not
        // 1400000.
        size = qMin(size * 2, MaxBufferSize);
    }
}

void fill(const passwd &pw, ZUserLookup::PasswdEntry *entry)
{
    entry->uid = pw.pw_uid;
    entry->gid = pw.pw_gid;
    entry->name = QString::fromLocal8Bit(pw.pw_name);
    entry->homeDir = QString::fromLocal8Bit(pw.pw_dir);
    entry->shell = QString::fromLocal8Bit(pw.pw_shell);
    entry->gecos = pw.pw_gecos ? QString::fromLocal8Bit(pw.pw_gecos) : QString();
}

void fill(const group &gr, ZUserLookup::GroupEntry *entry)
{
    entry->gid = gr.gr_gid;
    entry->name = QString::fromLocal8Bit(gr.gr_name);
    // The caller may pass an entry that was used before, so old members must not remain. The
    // member array ends with a null pointer.
    entry->members.clear();
    for (char **member = gr.gr_mem; member && *member; ++member) {
        entry->members.append(QString::fromLocal8Bit(*member));
    }
}

// getpwent() and getgrent() share one cursor per process. A std::mutex
// rather than a QMutex: thread sanitizer builds can see it.
std::mutex s_enumerationMutex;
}

bool ZUserLookup::passwdByUid(uid_t uid, PasswdEntry *entry)
{
    passwd pw;
    // The strings in the record point into this buffer, so it has to outlive the fill() call
    // below.
    QByteArray buffer;
    const bool found = lookup(_SC_GETPW_R_SIZE_MAX, &pw, [uid](passwd *record, char *buf, size_t size, passwd **result) {
        return getpwuid_r(uid, record, buf, size, result);
    }, &buffer);
    if (found) {
        fill(pw, entry);
    }
    return found;
}

bool ZUserLookup::passwdByName(const QString &name, PasswdEntry *entry)
{
    const QByteArray encoded = name.toLocal8Bit();
    // A NUL inside the name would end the C string early, so that "root\0x" would find "root".
    // Empty names are refused without asking the database.
    if (encoded.isEmpty() || encoded.contains('\0')) {
        return false;
    }
    passwd pw;
    QByteArray buffer;
    const bool found = lookup(_SC_GETPW_R_SIZE_MAX, &pw, [&encoded](passwd *record, char *buf, size_t size, passwd **result) {
        return getpwnam_r(encoded.constData(), record, buf, size, result);
    }, &buffer);
    if (found) {
        fill(pw, entry);
    }
    return found;
}

bool ZUserLookup::groupByGid(gid_t gid, GroupEntry *entry)
{
    group gr;
    QByteArray buffer;
    const bool found = lookup(_SC_GETGR_R_SIZE_MAX, &gr, [gid](group *record, char *buf, size_t size, group **result) {
        return getgrgid_r(gid, record, buf, size, result);
    }, &buffer);
    if (found) {
        fill(gr, entry);
    }
    return found;
}

bool ZUserLookup::groupByName(const QString &name, GroupEntry *entry)
{
    const QByteArray encoded = name.toLocal8Bit();
    if (encoded.isEmpty() || encoded.contains('\0')) {
        return false;
    }
    group gr;
    QByteArray buffer;
    const bool found = lookup(_SC_GETGR_R_SIZE_MAX, &gr, [&encoded](group *record, char *buf, size_t size, group **result) {
        return getgrnam_r(encoded.constData(), record, buf, size, result);
    }, &buffer);
    if (found) {
        fill(gr, entry);
    }
    return found;
}

QStringList ZUserLookup::allUserNames(int maxCount)
{
    QStringList names;
    // The loop tests the limit only after appending, so zero has to be handled before it.
    if (maxCount == 0) {
        return names;
    }
    const std::lock_guard<std::mutex> locker(s_enumerationMutex);
    setpwent();
    // The returned record may be overwritten by the next call, so the name is copied at once.
    while (const passwd *pw = getpwent()) {
        names.append(QString::fromLocal8Bit(pw->pw_name));
        if (maxCount > 0 && names.size() >= maxCount) {
            break;
        }
    }
    endpwent();
    return names;
}

QStringList ZUserLookup::allGroupNames(int maxCount)
{
    QStringList names;
    if (maxCount == 0) {
        return names;
    }
    // Held until endgrent(), because another walk in between would move the shared cursor.
    const std::lock_guard<std::mutex> locker(s_enumerationMutex);
    setgrent();
    while (const group *gr = getgrent()) {
        names.append(QString::fromLocal8Bit(gr->gr_name));
        if (maxCount > 0 && names.size() >= maxCount) {
            break;
        }
    }
    endgrent();
    return names;
}
