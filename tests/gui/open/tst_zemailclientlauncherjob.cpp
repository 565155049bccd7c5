// The mail-client launcher: the "mailto" URL and "-compose" forms of a
// message, and the client it starts.

#include "openfixture.h"

#include "veskerror.h"
#include "zemailclientlauncherjob.h"

#include <QGuiApplication>
#include <QScopeGuard>

// Processes start slowly on a loaded machine (the suite runs beside
// others): waits for them allow far more than the usual five seconds.
static constexpr int LaunchTimeout = 60000;

namespace
{
// Plain values only, so a test row can hold a copy. A default-made Message has every field empty,
// which is what the "nothing set" row passes.
struct Message {
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
    QList<QUrl> attachments;
};

// Calls every setter even for an empty field, so the rows also check that setting an empty value
// counts as not setting it: "subject only" passes empty lists and an empty body, yet expects just
// "mailto:?subject=S".
void fill(ZEMailClientLauncherJob &job, const Message &message)
{
    job.setTo(message.to);
    job.setCc(message.cc);
    job.setBcc(message.bcc);
    job.setSubject(message.subject);
    job.setBody(message.body);
    job.setAttachments(message.attachments);
}
}

// Lets addColumn and QFETCH carry a Message inside a QVariant. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Message)

class tst_ZEMailClientLauncherJob : public QObject
{
    Q_OBJECT

private:
    // Both objects live for one test row: init() makes the fixture first and the settings second,
    // and cleanup() drops them in reverse, so the settings never outlive the fixture.
    QScopedPointer<LaunchFixture> m_fixture;
    QScopedPointer<OpenSettings> m_settings;

    // The subject leaves out its last quote on purpose. Placed unescaped between the quotes of the
    // compose form it would read subject='x',attachment='/home/u/.ssh/id_rsa', the form's own
    // closing quote completing the second field.
    static Message quoteInSubject()
    {
        Message message;
        message.to = QStringList{QStringLiteral("a@example.org")};
        message.subject = QStringLiteral("x',attachment='/home/u/.ssh/id_rsa");
        return message;
    }

private Q_SLOTS:
    void init()
    {
        m_fixture.reset(new LaunchFixture);
        m_settings.reset(new OpenSettings);
    }

    void cleanup()
    {
        m_settings.reset();
        m_fixture.reset();
    }

    void forms_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("mailTo");
        QTest::addColumn<QStringList>("compose");

        Message ordered;
        ordered.to = QStringList{QStringLiteral("a@x.org"), QStringLiteral("b@x.org")};
        ordered.cc = QStringList{QStringLiteral("c@x.org")};
        ordered.bcc = QStringList{QStringLiteral("d@x.org")};
        ordered.attachments = {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"))};
        ordered.subject = QStringLiteral("S");
        ordered.body = QStringLiteral("B");
        QTest::newRow("every field, in order") << ordered
                                               << "mailto:a@x.org?to=b%40x.org&cc=c%40x.org&bcc=d%40x.org&attach=file%3A%2F%2F%2Ftmp%2Fa%20b.txt&subject=S&body=B"
                                               << QStringList{QStringLiteral("-compose"),
                                                              QStringLiteral("to='a@x.org,b@x.org',cc='c@x.org',bcc='d@x.org',"
                                                                             "attachment='file:///tmp/a b.txt',subject='S',body='B'")};
        Message subjectOnly;
        subjectOnly.subject = QStringLiteral("S");
        QTest::newRow("subject only") << subjectOnly << "mailto:?subject=S" << QStringList{QStringLiteral("-compose"), QStringLiteral("subject='S'")};
        // With no field set the URL is wholly empty, without even the "mailto:" scheme, while the
        // compose form keeps its switch and has no second argument.
        QTest::newRow("nothing set") << Message() << "" << QStringList{QStringLiteral("-compose")};
        Message toAndBody;
        toAndBody.to = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        toAndBody.body = QStringLiteral("B");
        QTest::newRow("two recipients and a body") << toAndBody << "mailto:a?to=b&body=B" << QStringList{QStringLiteral("-compose"), QStringLiteral("to='a,b',body='B'")};
        // Text that means something in a URL arrives as it was written.
        Message syntax;
        syntax.to = QStringList{QStringLiteral("a@x.org")};
        syntax.subject = QStringLiteral("50% & more #1 + x");
        QTest::newRow("URL syntax in the subject") << syntax << "mailto:a@x.org?subject=50%25%20%26%20more%20%231%20%2B%20x"
                                                   << QStringList{QStringLiteral("-compose"), QStringLiteral("to='a@x.org',subject='50% & more #1 + x'")};
    }

    void forms()
    {
        QFETCH(Message, message);
        QFETCH(QString, mailTo);
        QFETCH(QStringList, compose);
        ZEMailClientLauncherJob job;
        fill(job, message);
        const QUrl url = job.mailToUrl();
        // Compares the fully encoded text, as the default formatting of QUrl may show some escapes
        // decoded and so hide a difference.
        QCOMPARE(url.toString(QUrl::FullyEncoded), mailTo);
        QCOMPARE(url.isEmpty(), mailTo.isEmpty());
        QCOMPARE(job.thunderbirdArguments(), compose);
        if (!message.subject.isEmpty()) {
            // Decoding must give back the subject unchanged: "%2B" has to return as "+", and "%26"
            // must not have split the query in two.
            QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), message.subject);
        }
    }

    // Each row pairs a desktop file name with the exact arguments its program must receive. In the
    // quote row the "mailto" form is expected, where ' becomes %27 and the comma %2C, so the whole
    // text stays inside the subject.
    void startsTheClient_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<Message>("message");
        QTest::addColumn<QStringList>("arguments");

        Message plain;
        plain.to = QStringList{QStringLiteral("a@example.org")};
        plain.subject = QStringLiteral("Hello");
        QTest::newRow("compose client") << "org.example.Thunderbird" << plain
                                        << QStringList{QStringLiteral("-compose"), QStringLiteral("to='a@example.org',subject='Hello'")};
        QTest::newRow("other client") << "mailer" << plain << QStringList{QStringLiteral("mailto:a@example.org?subject=Hello")};
        // The quote would end the value and start a field of the caller's choosing.
        QTest::newRow("compose client, quote in a value") << "dovecot-mail" << quoteInSubject()
                                                          << QStringList{QStringLiteral("mailto:a@example.org?subject=x%27%2Cattachment%3D%27%2Fhome%2Fu%2F.ssh%2Fid_rsa")};
    }

    void startsTheClient()
    {
        QFETCH(QString, client);
        QFETCH(Message, message);
        QFETCH(QStringList, arguments);
        m_fixture->desktopFile(client, m_fixture->script() + QLatin1String(" %u"));
        // The compose road starts the client's program by name.
        const QByteArray path = qgetenv("PATH");
        // The fixture's folder goes first so that a lookup by name finds its programs before any
        // installed on the machine.
        qputenv("PATH", QFile::encodeName(m_fixture->folder()) + ':' + path);
        // A failing QCOMPARE returns from the function at once; the guard puts PATH back on that
        // way out too, so later rows don't inherit the change.
        auto restore = qScopeGuard([path] {
            qputenv("PATH", path);
        });
        m_settings->setDefault(QStringLiteral("x-scheme-handler/mailto"), client + QLatin1String(".desktop"));
        auto *job = new ZEMailClientLauncherJob;
        fill(*job, message);
        // With automatic deletion off, the scoped pointer is the sole owner and error() can still
        // be read after the result has arrived.
        job->setAutoDelete(false);
        QScopedPointer<ZEMailClientLauncherJob> owner(job);
        // The spy is connected before start(), so even a result emitted during that call is
        // counted.
        QSignalSpy result(job, &ZJob::result);
        job->start();
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, LaunchTimeout);
        QCOMPARE(job->error(), 0);
        // The client is a separate process and may record its run after the job has reported its
        // result, hence a second wait. Only then is there a first run to read.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->runCount(), 1, LaunchTimeout);
        QCOMPARE(m_fixture->runs().first().arguments, arguments);
    }

    // An empty exec means that no desktop file or default client is set up; an empty text means
    // that any non-empty error message will do.
    void failures_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("text");
        QTest::newRow("no client") << "" << "No mail client found";
        QTest::newRow("client that cannot start") << "/nonexistent/mailer %u" << "";
        QTest::newRow("compose client that cannot start") << "/nonexistent/thunderbird %u" << "";
    }

    void failures()
    {
        QFETCH(QString, exec);
        QFETCH(QString, text);
        if (!exec.isEmpty()) {
            // The file name follows the program in the exec line, so "/nonexistent/thunderbird %u"
            // is registered as thunderbird.desktop and the other command as broken.desktop.
            const QString name = exec.contains(QLatin1String("thunderbird")) ? QStringLiteral("thunderbird") : QStringLiteral("broken");
            m_fixture->desktopFile(name, exec);
            m_settings->setDefault(QStringLiteral("x-scheme-handler/mailto"), name + QLatin1String(".desktop"));
        }
        auto *job = new ZEMailClientLauncherJob;
        job->setTo({QStringLiteral("a@example.org")});
        job->setAutoDelete(false);
        QScopedPointer<ZEMailClientLauncherJob> owner(job);
        QSignalSpy result(job, &ZJob::result);
        job->start();
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, LaunchTimeout);
        // All three failures share one error code, so only the text can tell a missing client from
        // one that did not start.
        QCOMPARE(job->error(), int(Vesk::ERR_GENERIC));
        if (!text.isEmpty()) {
            QCOMPARE(job->errorText(), text);
        } else {
            QVERIFY(!job->errorText().isEmpty());
        }
    }
};

VESK_TEST_MAIN_IMPL(tst_ZEMailClientLauncherJob, QGuiApplication)

#include "tst_zemailclientlauncherjob.moc"
