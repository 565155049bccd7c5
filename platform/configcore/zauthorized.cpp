/*
 * Decides from the configuration whether named actions, and actions that lead from one URL to
 * another, are allowed; what no entry or rule forbids is allowed. Named actions are looked up in
 * the configuration at each call. URL rules are loaded once into a shared store guarded by a
 * mutex, in the order built-in, configured, added at run time. decide() reads them from the end,
 * so a later rule overrides an earlier one.
 */
#include "zauthorized.h"

#include "zconfigcoredebug_p.h"
#include "zconfigformat_p.h"
#include "zsharedconfig.h"

#include <QDir>
#include <QMutex>
#include <QUrl>
#include <QVector>

#include <algorithm>

namespace
{
QString actionRestrictionsGroup()
{
    return QStringLiteral("Brix Action Restrictions");
}

QString urlRestrictionsGroup()
{
    return QStringLiteral("Brix URL Restrictions");
}

/** One URL action rule; empty fields match anything. */
struct UrlRule {
    QString action;
    QString baseProtocol;
    QString baseHost;
    QString basePath;
    QString destProtocol;
    QString destHost;
    QString destPath;
    bool allowed = true;
    /** Made for one pair of URLs: empty fields match only empty values. */
    bool exact = false;
};

QString normalizedPath(const QString &path)
{
    QString cleaned = ZConfigFormat::expandVariables(path);
    if (cleaned.isEmpty()) {
        return cleaned;
    }
    // Turns "/srv//a/" into "/srv/a". pathMatches() expects no trailing slash, since it looks for
    // the slash right after the pattern.
    cleaned = QDir::cleanPath(cleaned);
    return cleaned;
}

bool protocolMatches(const QString &pattern, const QString &scheme, const QString &protocolClass, bool exact)
{
    if (pattern.isEmpty()) {
        return !exact || scheme.isEmpty();
    }
    // A leading colon names a protocol class; the class given by the caller must carry the colon
    // too, as in ":internet".
    if (pattern.startsWith(QLatin1Char(':'))) {
        return pattern.compare(protocolClass, Qt::CaseInsensitive) == 0;
    }
    return pattern.compare(scheme, Qt::CaseInsensitive) == 0;
}

// "example.org." names the same host as "example.org".
QString bareHost(const QString &host)
{
    // A lone "." is kept, as cutting it would leave an empty pattern, which matches any host in a
    // rule that is not exact.
    return host.size() > 1 && host.endsWith(QLatin1Char('.')) ? host.chopped(1) : host;
}

bool hostMatches(const QString &rulePattern, const QString &urlHost, bool exact)
{
    const QString pattern = bareHost(rulePattern);
    const QString host = bareHost(urlHost);
    if (pattern.isEmpty()) {
        return !exact || host.isEmpty();
    }
    if (!exact && pattern.startsWith(QLatin1String("*."))) {
        const QString domain = pattern.mid(2);
        return host.compare(domain, Qt::CaseInsensitive) == 0 || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
    }
    return host.compare(pattern, Qt::CaseInsensitive) == 0;
}

// A rule's path covers the folder itself and everything below it.
bool pathMatches(const QString &pattern, const QString &path, bool exact)
{
    if (pattern.isEmpty()) {
        return !exact || path.isEmpty();
    }
    // The root needs its own case: the test below would look for a second slash at index 1 and
    // miss "/usr".
    if (pattern == QLatin1String("/")) {
        return path.startsWith(QLatin1Char('/'));
    }
    const QString cleaned = path.isEmpty() ? path : QDir::cleanPath(path);
    // The pattern "/srv/a" covers "/srv/a/b", with a slash at index 6, but not "/srv/ab". The
    // index is in range because a text that starts with the pattern and differs from it must be
    // longer.
    return cleaned == pattern || (cleaned.startsWith(pattern) && cleaned.at(pattern.size()) == QLatin1Char('/'));
}

bool ruleMatches(const UrlRule &rule,
                 const QString &action,
                 const QUrl &baseUrl,
                 const QUrl &destUrl,
                 const QString &baseClass,
                 const QString &destClass)
{
    // The action is compared literally, case included; an empty one is no wildcard here, unlike
    // the URL fields.
    if (rule.action != action) {
        return false;
    }
    if (!protocolMatches(rule.baseProtocol, baseUrl.scheme(), baseClass, rule.exact) || !hostMatches(rule.baseHost, baseUrl.host(), rule.exact)
        || !pathMatches(rule.basePath, baseUrl.path(), rule.exact)) {
        return false;
    }
    // "=" asks for the same scheme as the base URL, and further down for the same host.
    if (rule.destProtocol == QLatin1String("=")) {
        if (destUrl.scheme().compare(baseUrl.scheme(), Qt::CaseInsensitive) != 0) {
            return false;
        }
    } else if (!protocolMatches(rule.destProtocol, destUrl.scheme(), destClass, rule.exact)) {
        return false;
    }
    if (rule.destHost == QLatin1String("=")) {
        if (bareHost(destUrl.host()).compare(bareHost(baseUrl.host()), Qt::CaseInsensitive) != 0) {
            return false;
        }
    } else if (!hostMatches(rule.destHost, destUrl.host(), rule.exact)) {
        return false;
    }
    return pathMatches(rule.destPath, destUrl.path(), rule.exact);
}

QVector<UrlRule> builtInRules()
{
    // Forbids redirects from the ":internet" class to the ":local" class, for any host and path.
    // As the first rule in the store it yields to any later rule that matches.
    UrlRule remoteToLocal;
    remoteToLocal.action = QStringLiteral("redirect");
    remoteToLocal.baseProtocol = QStringLiteral(":internet");
    remoteToLocal.destProtocol = QStringLiteral(":local");
    remoteToLocal.allowed = false;
    return {remoteToLocal};
}

QVector<UrlRule> configuredRules()
{
    QVector<UrlRule> rules;
    const ZConfigGroup group(ZSharedConfig::openConfig(), urlRestrictionsGroup());
    const int count = group.readEntry("rule_count", 0);
    if (count <= 0) {
        return rules;
    }
    // Walk the keys that exist rather than trusting the count.
    QVector<int> numbers;
    const QStringList keys = group.keyList();
    for (const QString &key : keys) {
        if (!key.startsWith(QLatin1String("rule_"))) {
            continue;
        }
        bool ok = false;
        const int number = key.mid(5).toInt(&ok);
        // The count is an upper limit: with a count of 5, rule_2 and rule_4 are read and rule_9 is
        // not. The key rule_count drops out too, as "count" is no number.
        if (ok && number >= 1 && number <= count) {
            numbers.append(number);
        }
    }
    // Sorted as numbers because the order decides which rule wins; as text, rule_10 would come
    // before rule_2.
    std::sort(numbers.begin(), numbers.end());
    for (int number : qAsConst(numbers)) {
        const QString key = QStringLiteral("rule_%1").arg(number);
        const QStringList fields = group.readEntry(key, QStringList());
        if (fields.size() != 8) {
            qCWarning(BRIX_CONFIG_CORE_LOG) << "Ignoring URL restriction" << key << "- it needs 8 fields, it has" << fields.size();
            continue;
        }
        UrlRule rule;
        rule.action = fields.at(0).trimmed();
        rule.baseProtocol = fields.at(1).trimmed();
        rule.baseHost = fields.at(2).trimmed();
        rule.basePath = normalizedPath(fields.at(3).trimmed());
        rule.destProtocol = fields.at(4).trimmed();
        rule.destHost = fields.at(5).trimmed();
        rule.destPath = normalizedPath(fields.at(6).trimmed());
        const QString allowed = fields.at(7).trimmed().toLower();
        if (allowed == QLatin1String("true") || allowed == QLatin1String("yes") || allowed == QLatin1String("on") || allowed == QLatin1String("1")) {
            rule.allowed = true;
        } else if (allowed == QLatin1String("false") || allowed == QLatin1String("no") || allowed == QLatin1String("off") || allowed == QLatin1String("0")) {
            rule.allowed = false;
        } else {
            // A rule whose last field can't be read is dropped whole instead of falling back to
            // the default of allowed.
            qCWarning(BRIX_CONFIG_CORE_LOG) << "Ignoring URL restriction" << key << "- its last field must be a boolean";
            continue;
        }
        rules.append(rule);
    }
    return rules;
}

struct UrlRuleStore {
    QMutex mutex;
    bool loaded = false;
    QVector<UrlRule> rules;

    // Call with the mutex held. It replaces the whole list, so rules may be appended only after it
    // has run.
    void ensureLoaded()
    {
        if (!loaded) {
            rules = builtInRules() + configuredRules();
            loaded = true;
        }
    }
};

// Gives null once the store has been destroyed at exit, which is why its users test the pointer.
Q_GLOBAL_STATIC(UrlRuleStore, s_urlRules)

bool decide(const QVector<UrlRule> &rules,
            const QString &action,
            const QUrl &baseUrl,
            const QUrl &destUrl,
            const QString &baseClass,
            const QString &destClass)
{
    // The last matching rule decides, so an exception added at run time is found before the
    // built-in rule that forbids the same redirect.
    for (auto it = rules.crbegin(); it != rules.crend(); ++it) {
        if (ruleMatches(*it, action, baseUrl, destUrl, baseClass, destClass)) {
            return it->allowed;
        }
    }
    return true;
}
}

bool ZAuthorized::authorize(const QString &action)
{
    const ZConfigGroup group(ZSharedConfig::openConfig(), actionRestrictionsGroup());
    // A missing entry means allowed; an action is restricted by setting its key to false.
    return group.readEntry(action, true);
}

bool ZAuthorized::authorize(GenericRestriction action)
{
    switch (action) {
    case SHELL_ACCESS:
        return authorize(QStringLiteral("shell_access"));
    }
    return true;
}

bool ZAuthorized::authorizeAction(const QString &action)
{
    if (action.isEmpty()) {
        return true;
    }
    // The prefix keeps these keys apart from the general ones: "openwith" is looked up as
    // "action/openwith".
    return authorize(QLatin1String("action/") + action);
}

bool ZAuthorized::authorizeAction(GenericAction action)
{
    switch (action) {
    case OPEN_WITH:
        return authorizeAction(QStringLiteral("openwith"));
    case EDITFILETYPE:
        return authorizeAction(QStringLiteral("editfiletype"));
    }
    return true;
}

bool ZAuthorized::authorizeUrlActionInternal(const QString &action,
                                             const QUrl &baseUrl,
                                             const QUrl &destUrl,
                                             const QString &baseClass,
                                             const QString &destClass)
{
    UrlRuleStore *store = s_urlRules();
    if (!store) {
        // Asked during process exit: the built-in rules still hold.
        return decide(builtInRules(), action, baseUrl, destUrl, baseClass, destClass);
    }
    // Held through decide() as well, since another thread could change the list while it is being
    // read.
    QMutexLocker locker(&store->mutex);
    store->ensureLoaded();
    return decide(store->rules, action, baseUrl, destUrl, baseClass, destClass);
}

void ZAuthorized::allowUrlActionInternal(const QString &action, const QUrl &baseUrl, const QUrl &destUrl)
{
    UrlRuleStore *store = s_urlRules();
    if (!store) {
        return;
    }
    UrlRule rule;
    rule.action = action;
    rule.baseProtocol = baseUrl.scheme();
    rule.baseHost = baseUrl.host();
    // Cleaned like a configured path but without expanding variables, as it comes from a URL. An
    // empty path stays empty and, in an exact rule, matches only an empty path.
    rule.basePath = baseUrl.path().isEmpty() ? QString() : QDir::cleanPath(baseUrl.path());
    rule.destProtocol = destUrl.scheme();
    rule.destHost = destUrl.host();
    rule.destPath = destUrl.path().isEmpty() ? QString() : QDir::cleanPath(destUrl.path());
    rule.allowed = true;
    // Switches off the matching of empty fields and "*." hosts; a path still covers what lies
    // below it.
    rule.exact = true;
    QMutexLocker locker(&store->mutex);
    // Loading must come before the append: a first load afterwards would replace the list and lose
    // the new rule.
    store->ensureLoaded();
    store->rules.append(rule);
}

void ZAuthorized::reloadUrlActionRules()
{
    UrlRuleStore *store = s_urlRules();
    if (!store) {
        return;
    }
    QMutexLocker locker(&store->mutex);
    // Also drops the rules added by allowUrlActionInternal(). The configuration is read again at
    // the next check or addition, not here.
    store->rules.clear();
    store->loaded = false;
}
