#include "netrc.h"
#include "veskcoredebug.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vesk
{
namespace
{
using LoginMap = QMap<QString, QList<NetRC::AutoLogin>>;

const QString s_machine = QStringLiteral("machine");
const QString s_default = QStringLiteral("default");
const QString s_preset = QStringLiteral("preset");
const QString s_login = QStringLiteral("login");
const QString s_password = QStringLiteral("password");
const QString s_account = QStringLiteral("account");
const QString s_type = QStringLiteral("type");
const QString s_macdef = QStringLiteral("macdef");

bool startsEntry(const QString &word)
{
    return word == s_machine || word == s_default || word == s_preset;
}

// The keywords whose next word is their value, whatever that word reads.
bool takesValue(const QString &word)
{
    return word == s_machine || word == s_login || word == s_password || word == s_account || word == s_type;
}

// Reads one netrc file line by line. An entry is the run of words from a
// "machine", "default" or "preset" word up to the next such word; it also
// ends at the end of a line once it names a login and a password, account
// or type, so that stray lines after it are not taken as its own. Entries
// never reach into each other, so one host cannot be given another's
// password when its own is missing.
class Parser
{
public:
    explicit Parser(LoginMap &logins)
        : m_logins(logins)
    {
    }

    void parse(QTextStream &reader)
    {
        QString raw;
        while (reader.readLineInto(&raw)) {
            const QString line = raw.simplified();
            if (m_inMacro) {
                if (line.isEmpty()) {
                    finishMacro();
                } else {
                    m_macroText += QLatin1Char('\n') + line;
                }
                continue;
            }
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.first() == s_macdef) {
                finishEntry();
                m_inMacro = true;
                m_macroName = words.value(1);
                m_macroText = line;
                continue;
            }
            if (m_entryWords.isEmpty() && !startsEntry(words.first())) {
                continue;
            }
            // A line that begins like an entry begins one, even after a
            // keyword whose value never came.
            if (startsEntry(words.first())) {
                m_valueExpected = false;
            }
            for (const QString &word : words) {
                // A login or password that reads "default" or "machine" is
                // a value, not the start of the next entry.
                if (m_valueExpected) {
                    m_valueExpected = false;
                } else {
                    if (startsEntry(word)) {
                        finishEntry();
                    }
                    m_valueExpected = takesValue(word);
                }
                m_entryWords.append(word);
                noteWord(word);
            }
            if (isComplete()) {
                finishEntry();
            }
        }
        if (m_inMacro) {
            finishMacro();
        }
        // An entry cut short by the end of the file keeps what it has.
        finishEntry();
    }

private:
    // Kept as the words come, rather than looked for in the entry after
    // every line: an entry of many lines must not cost a pass per line.
    void noteWord(const QString &word)
    {
        if (word == s_login) {
            m_hasLogin = true;
        } else if (word == s_password || word == s_account || word == s_type) {
            m_hasSecret = true;
        }
    }

    bool isComplete() const
    {
        return m_hasLogin && m_hasSecret;
    }

    void finishEntry()
    {
        if (m_entryWords.isEmpty()) {
            return;
        }
        const QStringList words = std::exchange(m_entryWords, QStringList());
        m_valueExpected = false;
        m_hasLogin = false;
        m_hasSecret = false;

        NetRC::AutoLogin entry;
        QString account;
        int i = 1;
        if (words.first() == s_machine) {
            entry.machine = words.value(1);
            i = 2;
        } else {
            entry.machine = words.first();
        }
        if (entry.machine.isEmpty()) {
            qCDebug(VESK_CORE_LOG) << "netrc: skipping a machine entry without a name";
            return;
        }
        // Keyword and value pairs; the first value of a keyword counts.
        while (i < words.size()) {
            const QString &keyword = words.at(i);
            QString *field = nullptr;
            if (keyword == s_login) {
                field = &entry.login;
            } else if (keyword == s_password) {
                field = &entry.password;
            } else if (keyword == s_account) {
                field = &account;
            } else if (keyword == s_type) {
                field = &entry.type;
            }
            if (!field) {
                ++i;
                continue;
            }
            if (field->isNull()) {
                *field = words.value(i + 1, QLatin1String(""));
            }
            i += 2;
        }
        if (entry.password.isEmpty()) {
            entry.password = account;
        }
        if (entry.type.isEmpty()) {
            entry.type = QStringLiteral("ftp");
        }

        QList<NetRC::AutoLogin> &list = m_logins[entry.type];
        m_currentType = entry.type;
        m_currentIndex = list.size();
        list.append(entry);
    }

    void finishMacro()
    {
        m_inMacro = false;
        const QString name = std::exchange(m_macroName, QString());
        const QString text = std::exchange(m_macroText, QString());
        if (m_currentIndex < 0) {
            qCDebug(VESK_CORE_LOG) << "netrc: skipping macro" << name << "that precedes every entry";
            return;
        }
        m_logins[m_currentType][m_currentIndex].macdef[name].append(text);
    }

    LoginMap &m_logins;
    QStringList m_entryWords;
    // The last word of the entry is a keyword whose value is still to come.
    bool m_valueExpected = false;
    // Some word of the entry reads "login"; some reads "password", "account" or "type".
    bool m_hasLogin = false;
    bool m_hasSecret = false;
    QString m_currentType;
    int m_currentIndex = -1;
    bool m_inMacro = false;
    QString m_macroName;
    QString m_macroText;
};

// The files carry passwords: take them only from the user's own file that
// nobody else may read. The checks run on the opened descriptor so that the
// file cannot be swapped between check and read, and a non-blocking open
// keeps a FIFO planted at the path from stalling the lookup.
bool readFile(const QString &path, LoginMap &logins)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 07777) != 0600 || info.st_uid != ::geteuid()) {
        qCDebug(VESK_CORE_LOG) << "netrc: ignoring" << path << "as it is not a file of mode 0600 owned by the user";
        return false;
    }

    QTextStream reader(&file);
    reader.setCodec("UTF-8");
    Parser(logins).parse(reader);
    return true;
}

QString configNetrcPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/vesknetrc");
}

QString homeNetrcPath()
{
    return QDir::homePath() + QLatin1String("/.netrc");
}
}

class NetRCPrivate
{
public:
    struct Source {
        LoginMap logins;
    };

    void load(Source &source, const QString &path)
    {
        if (!source.logins.isEmpty() && !dirty) {
            return;
        }
        source.logins.clear();
        readFile(path, source.logins);
    }

    std::mutex mutex;
    // Once set, every lookup reads the files again.
    bool dirty = false;
    // Kept apart so that lookups without ".netrc" never see its entries.
    Source configFile;
    Source homeFile;
};

NetRC::NetRC()
    : d(new NetRCPrivate)
{
}

NetRC::~NetRC() = default;

NetRC *NetRC::self()
{
    static NetRC *const instance = new NetRC;
    return instance;
}

bool NetRC::lookup(const QUrl &url, AutoLogin &login, bool readHomeNetrc, const QString &type, LookUpMode mode)
{
    if (!url.isValid()) {
        return false;
    }
    const QString wantedType = type.isEmpty() ? url.scheme() : type;

    std::lock_guard<std::mutex> locker(d->mutex);
    d->load(d->configFile, configNetrcPath());
    QList<AutoLogin> entries = d->configFile.logins.value(wantedType);
    if (readHomeNetrc) {
        d->load(d->homeFile, homeNetrcPath());
        entries += d->homeFile.logins.value(wantedType);
    }

    const QString host = url.host(QUrl::FullyDecoded);
    const AutoLogin *chosen = nullptr;
    QString wantedLogin = login.login;
    const auto take = [&](const AutoLogin &entry) {
        if (!wantedLogin.isEmpty() && wantedLogin != entry.login) {
            return false;
        }
        chosen = &entry;
        wantedLogin = entry.login;
        return true;
    };
    for (const AutoLogin &entry : qAsConst(entries)) {
        if ((mode & MatchDefault) && entry.machine == s_default) {
            take(entry);
        }
        if ((mode & MatchPreset) && entry.machine == s_preset) {
            take(entry);
        }
        if ((mode & MatchExact) && entry.machine == host && take(entry)) {
            break;
        }
    }
    if (!chosen) {
        return false;
    }
    login = *chosen;
    return true;
}

void NetRC::reload()
{
    std::lock_guard<std::mutex> locker(d->mutex);
    d->dirty = true;
}
}
