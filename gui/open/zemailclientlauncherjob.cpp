/*
 * Turns a set of message fields into one launch of the mail client and passes that launch's
 * outcome on as its own. The setters fill a shared private object, and start() reads it once, so
 * values have to be set before start(). It looks up the client, picks between the command-line
 * form and the URL form, and runs a child job for the chosen one. mailToUrl() and
 * thunderbirdArguments() are const and read the same fields, so they can be called without
 * starting anything.
 */
#include "zemailclientlauncherjob.h"
#include "zemailclientlauncherjob_p.h"

#include "applicationlauncherjob.h"
#include "commandlauncherjob.h"
#include "desktopexecparser.h"
#include "veskerror.h"
#include "zapplicationtrader.h"
#include "zlocalizedstring.h"

#include <QUrlQuery>

namespace
{
// Query values go in encoded, so that no "%", "&" or "#" of a subject or
// body is read as part of the URL's own syntax.
void addItem(QUrlQuery &query, const QString &key, const QString &value)
{
    // addQueryItem() takes its value as already encoded text. "50% & up" goes in as
    // "50%25%20%26%20up" and stays one item; unencoded, the "&" would end the value there.
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

QStringList urlTexts(const QList<QUrl> &urls)
{
    QStringList texts;
    texts.reserve(urls.size());
    for (const QUrl &url : urls) {
        texts.append(url.toString());
    }
    return texts;
}
}

// Looks for a single quote in all fields, attachments in the same text form that
// thunderbirdArguments() writes. One hit anywhere, even in a cc entry, sends the whole message
// down the URL path.
bool ZEMailClientLauncherJobPrivate::fitsComposeArgument() const
{
    const QChar quote = QLatin1Char('\'');
    auto anyHolds = [quote](const QStringList &values) {
        for (const QString &value : values) {
            if (value.contains(quote)) {
                return true;
            }
        }
        return false;
    };
    return !anyHolds(to) && !anyHolds(cc) && !anyHolds(bcc) && !anyHolds(urlTexts(attachments)) && !subject.contains(quote) && !body.contains(quote);
}

ZEMailClientLauncherJob::ZEMailClientLauncherJob(QObject *parent)
    : ZJob(parent)
    , d(new ZEMailClientLauncherJobPrivate)
{
}

ZEMailClientLauncherJob::~ZEMailClientLauncherJob() = default;

void ZEMailClientLauncherJob::setTo(const QStringList &to)
{
    d->to = to;
}

void ZEMailClientLauncherJob::setCc(const QStringList &cc)
{
    d->cc = cc;
}

void ZEMailClientLauncherJob::setBcc(const QStringList &bcc)
{
    d->bcc = bcc;
}

void ZEMailClientLauncherJob::setSubject(const QString &subject)
{
    d->subject = subject;
}

void ZEMailClientLauncherJob::setBody(const QString &body)
{
    d->body = body;
}

void ZEMailClientLauncherJob::setAttachments(const QList<QUrl> &urls)
{
    d->attachments = urls;
}

void ZEMailClientLauncherJob::setStartupId(const QByteArray &startupId)
{
    d->startupId = startupId;
}

// Reports through emitResult() on each path: queued when no client is found, otherwise from the
// child job's result handler.
void ZEMailClientLauncherJob::start()
{
    const ZService::Ptr client = ZApplicationTrader::preferredService(QStringLiteral("x-scheme-handler/mailto"));
    if (!client) {
        setError(Vesk::ERR_GENERIC);
        setErrorText(i18n("No mail client found"));
        // The caller connects to the result after start() returns.
        QMetaObject::invokeMethod(
            this,
            [this] {
                emitResult();
            },
            Qt::QueuedConnection);
        return;
    }

    ZJob *job = nullptr;
    const QString entryPath = client->entryPath().toLower();
    // This is a substring test on the whole lower-cased entry path, so "Thunderbird.desktop"
    // matches as well as "thunderbird.desktop".
    const bool composes = entryPath.contains(QLatin1String("thunderbird")) || entryPath.contains(QLatin1String("dovecot"));
    if (composes && d->fitsComposeArgument()) {
        auto *command = new Vesk::CommandLauncherJob(Vesk::DesktopExecParser::executableName(client->exec()), thunderbirdArguments(), this);
        command->setStartupId(d->startupId);
        job = command;
    } else {
        // Every value is URL-encoded here, so any text arrives as it is.
        auto *launcher = new Vesk::ApplicationLauncherJob(client, this);
        launcher->setUrls({mailToUrl()});
        launcher->setStartupId(d->startupId);
        job = launcher;
    }
    // Connected before job->start(), so that a result emitted during the start is not missed. The
    // child's error has to be copied before emitResult(), since listeners read it from this job.
    connect(job, &ZJob::result, this, [this, job] {
        if (job->error()) {
            setError(job->error());
            setErrorText(job->errorText());
        }
        emitResult();
    });
    job->start();
}

QUrl ZEMailClientLauncherJob::mailToUrl() const
{
    QUrl url;
    QUrlQuery query;
    for (const QString &to : qAsConst(d->to)) {
        // The first non-empty recipient becomes the path, and an empty entry leaves the place free
        // for the next one. DecodedMode keeps a "%" in the address literal. Recipients "a" and "b"
        // with cc "c" give "mailto:a?to=b&cc=c".
        if (url.path().isEmpty()) {
            url.setPath(to, QUrl::DecodedMode);
        } else {
            addItem(query, QStringLiteral("to"), to);
        }
    }
    for (const QString &cc : qAsConst(d->cc)) {
        addItem(query, QStringLiteral("cc"), cc);
    }
    for (const QString &bcc : qAsConst(d->bcc)) {
        addItem(query, QStringLiteral("bcc"), bcc);
    }
    for (const QUrl &attachment : qAsConst(d->attachments)) {
        addItem(query, QStringLiteral("attach"), attachment.toString());
    }
    if (!d->subject.isEmpty()) {
        addItem(query, QStringLiteral("subject"), d->subject);
    }
    if (!d->body.isEmpty()) {
        addItem(query, QStringLiteral("body"), d->body);
    }
    url.setQuery(query);
    // Setting an empty QUrlQuery leaves the URL without a query, so this is true when no field
    // contributed anything. The test comes before the scheme is set, because a URL with a scheme
    // no longer counts as empty. A subject alone passes and gives "mailto:?subject=...".
    if (url.path().isEmpty() && !url.hasQuery()) {
        return QUrl();
    }
    url.setScheme(QStringLiteral("mailto"));
    return url;
}

QStringList ZEMailClientLauncherJob::thunderbirdArguments() const
{
    QString fields;
    const QString comma = QStringLiteral(",");
    // Each field is written with a leading comma, which spares the lambda from knowing whether it
    // is the first. Recipients "a" and "b" with subject "Hi" build ",to='a,b',subject='Hi'", and
    // mid(1) below drops the first comma. Values are not checked for quotes here; start() does
    // that through fitsComposeArgument().
    auto add = [&fields, &comma](const char *name, const QStringList &values) {
        if (!values.isEmpty()) {
            fields += QLatin1Char(',') + QLatin1String(name) + QLatin1String("='") + values.join(comma) + QLatin1Char('\'');
        }
    };
    add("to", d->to);
    add("cc", d->cc);
    add("bcc", d->bcc);
    add("attachment", urlTexts(d->attachments));
    // The emptiness test has to stand here, because a list holding one empty string is not empty
    // and add() would write "subject=''".
    if (!d->subject.isEmpty()) {
        add("subject", {d->subject});
    }
    if (!d->body.isEmpty()) {
        add("body", {d->body});
    }

    QStringList arguments{QStringLiteral("-compose")};
    if (!fields.isEmpty()) {
        arguments.append(fields.mid(1));
    }
    return arguments;
}
