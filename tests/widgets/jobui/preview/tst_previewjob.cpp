// The preview job against the stand-in thumbnail worker: the choice of
// thumbnailer, what is asked of the worker, what its answers give, and the
// temporary copies of remote files.

#include "previewfixture.h"
#include "previewjob.h"
#include "scriptedworker.h"
#include "vesktest.h"
#include "zconfiggroup.h"
#include "zsharedconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace PreviewFixture;

namespace
{
const QString scriptType = QStringLiteral("application/x-vt-script");

QString pluginFile(const QString &id)
{
    return QStringLiteral(PREVIEW_TEST_PLUGINDIR "/brix5/thumbcreator/") + id + QStringLiteral(".so");
}

QJsonObject statRule(const QJsonObject &entry)
{
    using namespace VeskTest::ScriptedWorker;
    return rule(QStringLiteral("stat"), QJsonArray{step(QStringLiteral("statEntry"), QJsonObject{{QStringLiteral("entry"), entry}})});
}

ZConfigGroup settings()
{
    return ZConfigGroup(ZSharedConfig::openConfig(), QStringLiteral("PreviewSettings"));
}
}

class tst_PreviewJob : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_log;
    QString m_scriptedLog;
    QString m_scriptedScript;
    QStringList m_enabled{QStringLiteral("vt_script")};

    QString script(const QString &name, const QJsonObject &contents)
    {
        const QString path = m_dir.filePath(name);
        writeScript(path, contents);
        return path;
    }
    QStringList temporaryFiles() const
    {
        return QDir(QDir::tempPath()).entryList(QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_log = m_dir.filePath(QStringLiteral("requests.log"));
        qputenv("VESKTEST_THUMBNAIL_LOG", QFile::encodeName(m_log));
        m_scriptedLog = m_dir.filePath(QStringLiteral("scripted.log"));
        m_scriptedScript = m_dir.filePath(QStringLiteral("scripted.json"));
        qputenv(VeskTest::ScriptedWorker::LogVariable, QFile::encodeName(m_scriptedLog));
        qputenv(VeskTest::ScriptedWorker::ScriptVariable, QFile::encodeName(m_scriptedScript));
        // Only this suite's thumbnailers decide; the project's image one is in the table too.
        QVERIFY(Vesk::PreviewJob::availablePlugins().contains(QStringLiteral("vt_script")));
    }

    void init()
    {
        QFile::remove(m_log);
        QFile::remove(m_scriptedLog);
        settings().deleteGroup();
        ZSharedConfig::openConfig()->sync();
    }

    void pluginChoice_data()
    {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QString>("chosen"); // empty: fails before anything is asked

        QTest::newRow("exact type") << "image/png" << QStringList{"vt_png", "vt_imageany"} << "vt_png";
        QTest::newRow("ancestor") << "text/x-csrc" << QStringList{"vt_text"} << "vt_text";
        QTest::newRow("wildcard") << "image/webp" << QStringList{"vt_imageany", "vt_text"} << "vt_imageany";
        QTest::newRow("not enabled") << "image/png" << QStringList{"vt_text"} << QString();
        QTest::newRow("unknown type") << "application/x-vt-nothing" << QStringList{"vt_png", "vt_imageany", "vt_text"} << QString();
        QTest::newRow("scheme plug-in only on its scheme") << "application/x-vt-remote" << QStringList() << QString();
    }
    void pluginChoice()
    {
        QFETCH(QString, mimeType);
        QFETCH(QStringList, enabled);
        QFETCH(QString, chosen);

        const QString source = script(QStringLiteral("choice"), pictureScript(10, 10));
        auto *job = Vesk::filePreview(ZFileItemList{localItem(source, mimeType)}, 64, 64, 0, 70, true, false, &enabled);
        const PreviewOutcome outcome = run(job);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.error, 0);
        const QList<QJsonObject> asked = requests(m_log);
        if (chosen.isEmpty()) {
            QCOMPARE(outcome.events, QStringList{"failed choice"});
            QVERIFY(asked.isEmpty());
        } else {
            QCOMPARE(outcome.events, QStringList{"preview choice"});
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first().value("metaData").toObject().value("plugin").toString(), pluginFile(chosen));
        }
    }

    void schemePluginTakesItsRemoteItems()
    {
        // Not enabled, yet the plug-in that names the scheme gets the item,
        // and reads the remote URL itself: no copy is made.
        VeskTest::ScriptedWorker::writeScript(m_scriptedScript, QJsonArray{statRule(QJsonObject{{"name", "r"}, {"type", "file"}, {"size", 0}})});
        const QStringList none;
        const ZFileItem item(QUrl(QStringLiteral("vesktest:/remote/r")), QStringLiteral("application/x-vt-remote"));
        const PreviewOutcome outcome = run(Vesk::filePreview(ZFileItemList{item}, 64, 64, 0, 70, true, false, &none));
        QVERIFY(outcome.finished);
        const QList<QJsonObject> asked = requests(m_log);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().value("path").toString(), QStringLiteral("vesktest:/remote/r"));
        QCOMPARE(asked.first().value("metaData").toObject().value("plugin").toString(), pluginFile("vt_remote"));
        // The stand-in cannot read it: the item fails once.
        QCOMPARE(outcome.events, QStringList{"failed r"});
    }

    void failuresComeFirstAndOnce()
    {
        const QString good = script(QStringLiteral("good"), pictureScript(20, 20));
        const QString none = script(QStringLiteral("none"), pictureScript(20, 20));
        const PreviewOutcome outcome = run(Vesk::filePreview(
            ZFileItemList{localItem(good, scriptType), localItem(none, QStringLiteral("application/x-vt-nothing")), localItem(m_dir.filePath("missing"), scriptType)},
            64, 64, 0, 70, true, false, &m_enabled));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.events, (QStringList{"failed none", "preview good", "failed missing"}));
    }

    void sizeLimits_data()
    {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<qint64>("maximumSize");
        QTest::addColumn<bool>("ignoreMaximumSize");
        QTest::addColumn<bool>("previewed");

        QTest::newRow("below the limit") << scriptType << qint64(100000) << false << true;
        QTest::newRow("above the limit") << scriptType << qint64(10) << false << false;
        QTest::newRow("above, job ignores limits") << scriptType << qint64(10) << true << true;
        QTest::newRow("above, plug-in ignores limits") << "image/x-vt-big" << qint64(10) << false << true;
    }
    void sizeLimits()
    {
        QFETCH(QString, mimeType);
        QFETCH(qint64, maximumSize);
        QFETCH(bool, ignoreMaximumSize);
        QFETCH(bool, previewed);

        settings().writeEntry("MaximumSize", maximumSize);
        const QString source = script(QStringLiteral("sized"), pictureScript(20, 20));
        const QStringList enabled{"vt_script", "vt_big"};
        auto *job = Vesk::filePreview(ZFileItemList{localItem(source, mimeType)}, 64, 64, 0, 70, true, false, &enabled);
        job->setIgnoreMaximumSize(ignoreMaximumSize);
        const PreviewOutcome outcome = run(job);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.events, QStringList{QString(previewed ? "preview " : "failed ") + "sized"});
        QCOMPARE(requests(m_log).size(), previewed ? 1 : 0);
    }

    void maximumFileSizeHasItsOwnDefault()
    {
        QCOMPARE(Vesk::PreviewJob::maximumFileSize(), qint64(5242880));
        settings().writeEntry("MaximumSize", qint64(1234));
        QCOMPARE(Vesk::PreviewJob::maximumFileSize(), qint64(1234));
    }

    void requestMetaData_data()
    {
        QTest::addColumn<int>("scaleType");
        QTest::addColumn<int>("sequenceIndex");
        QTest::addColumn<QVariantMap>("expected");

        QTest::newRow("cached") << int(Vesk::PreviewJob::ScaleAndCache) << 0
                                << QVariantMap{{"mimeType", scriptType}, {"width", "256"}, {"height", "256"}, {"iconSize", "64"}, {"iconAlpha", "70"},
                                               {"enabledPlugins", "vt_script,vt_png"}, {"devicePixelRatio", "2"}, {"cache", "1"}};
        QTest::newRow("not cached") << int(Vesk::PreviewJob::ScaleOnly) << 0
                                    << QVariantMap{{"width", "200"}, {"height", "150"}, {"iconSize", "16"}, {"iconAlpha", "70"}, {"cache", "1"}};
        QTest::newRow("sequence") << int(Vesk::PreviewJob::ScaleAndCache) << 3
                                  << QVariantMap{{"width", "200"}, {"height", "150"}, {"iconSize", "16"}, {"sequence-index", "3"}};
    }
    void requestMetaData()
    {
        QFETCH(int, scaleType);
        QFETCH(int, sequenceIndex);
        QFETCH(QVariantMap, expected);

        // A file of its own per row: an earlier row's cached picture would serve it.
        const QString source = script(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'), pictureScript(20, 20));
        const QStringList enabled{"vt_script", "vt_png"};
        auto *job = Vesk::filePreview(ZFileItemList{localItem(source, scriptType)}, 200, 150, 16, 70, true, true, &enabled);
        job->setScaleType(Vesk::PreviewJob::ScaleType(scaleType));
        job->setSequenceIndex(sequenceIndex);
        job->setDevicePixelRatio(1.5);
        QVERIFY(run(job).finished);

        const QList<QJsonObject> asked = requests(m_log);
        QCOMPARE(asked.size(), 1);
        const QJsonObject metaData = asked.first().value("metaData").toObject();
        QCOMPARE(asked.first().value("path").toString(), source);
        QCOMPARE(metaData.value("plugin").toString(), pluginFile("vt_script"));
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            QCOMPARE(metaData.value(it.key()).toString(), it.value().toString());
        }
        QCOMPARE(metaData.contains("sequence-index"), sequenceIndex != 0);
    }

    void defaultEnabledPlugins_data()
    {
        QTest::addColumn<QStringList>("configured");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not configured") << QStringList() << "directorythumbnail,imagethumbnail,jpegthumbnail";
        QTest::newRow("configured") << QStringList{"vt_script", "vt_text"} << "vt_script,vt_text";
    }
    void defaultEnabledPlugins()
    {
        QFETCH(QStringList, configured);
        QFETCH(QString, expected);
        if (!configured.isEmpty()) {
            settings().writeEntry("Plugins", configured);
        }
        // The request carries the enabled list; the project's image
        // thumbnailer is among the defaults and takes the PNG item.
        const QString source = script(QStringLiteral("defaults"), pictureScript(20, 20));
        QVERIFY(run(new Vesk::PreviewJob(ZFileItemList{localItem(source, configured.isEmpty() ? QStringLiteral("image/png") : scriptType)}, QSize(64, 64))).finished);
        const QList<QJsonObject> asked = requests(m_log);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().value("metaData").toObject().value("enabledPlugins").toString(), expected);
    }

    void pluginLists()
    {
        const QStringList available = Vesk::PreviewJob::availablePlugins();
        QVERIFY(available.contains("textthumbnail"));
        QVERIFY(available.contains("imagethumbnail"));
        QStringList withoutText = available;
        withoutText.removeAll("textthumbnail");
        QCOMPARE(Vesk::PreviewJob::defaultPlugins(), withoutText);
        QCOMPARE(Vesk::PreviewJob::availableThumbnailerPlugins().size(), available.size());
        // Duplicates are kept: two thumbnailers here read PNG files.
        QVERIFY(Vesk::PreviewJob::supportedMimeTypes().count("image/png") >= 2);
    }

    void fit_data()
    {
        QTest::addColumn<QSize>("rendered");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<QSize>("delivered");

        QTest::newRow("larger, ratio 1") << QSize(300, 200) << 1 << QSize(128, 85);
        QTest::newRow("smaller, ratio 1") << QSize(100, 100) << 1 << QSize(100, 100);
        // Pictures come from the worker at the job's ratio, not at half size.
        QTest::newRow("larger, ratio 2") << QSize(300, 200) << 2 << QSize(256, 170);
        QTest::newRow("fits, ratio 2") << QSize(256, 128) << 2 << QSize(256, 128);
    }
    void fit()
    {
        QFETCH(QSize, rendered);
        QFETCH(int, ratio);
        QFETCH(QSize, delivered);

        const QString source = script(QStringLiteral("fit"), pictureScript(rendered.width(), rendered.height()));
        auto *job = Vesk::filePreview(ZFileItemList{localItem(source, scriptType)}, 128, 128, 0, 70, true, false, &m_enabled);
        job->setDevicePixelRatio(ratio);
        const PreviewOutcome outcome = run(job);
        QCOMPARE(outcome.previews.size(), 1);
        QCOMPARE(outcome.previews.first().pixmap.size(), delivered);
        QCOMPARE(outcome.previews.first().pixmap.devicePixelRatio(), qreal(ratio));
    }

    void workerAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("event");

        const QJsonObject picture{{"image", QJsonArray{30, 20}}};
        QTest::newRow("picture then empty block") << QJsonObject{{"blocks", QJsonArray{picture, QJsonObject{{"empty", true}}}}} << "preview";
        QTest::newRow("encoded picture") << QJsonObject{{"blocks", QJsonArray{QJsonObject{{"image", QJsonArray{30, 20}}, {"encoded", true}}}}} << "preview";
        QTest::newRow("two pictures") << QJsonObject{{"blocks", QJsonArray{picture, picture}}} << "preview";
        QTest::newRow("no image in the data") << QJsonObject{{"blocks", QJsonArray{QJsonObject{{"hex", "00000001deadbeef"}}}}} << "failed";
        QTest::newRow("empty block only") << QJsonObject{{"blocks", QJsonArray{QJsonObject{{"empty", true}}}}} << "failed";
        QTest::newRow("error after the picture") << QJsonObject{{"blocks", QJsonArray{picture}}, {"error", 128}, {"text", "late"}} << "preview";
        QTest::newRow("error without data") << QJsonObject{{"error", 128}, {"text", "cannot"}} << "failed";
        QTest::newRow("nothing at all") << QJsonObject{} << "failed";
    }
    void workerAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, event);

        const QString first = script(QStringLiteral("first"), answer);
        const QString second = script(QStringLiteral("second"), pictureScript(10, 10));
        const PreviewOutcome outcome = run(Vesk::filePreview(ZFileItemList{localItem(first, scriptType), localItem(second, scriptType)}, 64, 64, 0, 70, true,
                                                             false, &m_enabled));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.error, 0);
        // One signal per item, the next item going on regardless.
        QCOMPARE(outcome.events, (QStringList{event + " first", "preview second"}));
        for (const PreviewOutcome::Preview &preview : outcome.previews) {
            QVERIFY(!preview.pixmap.isNull());
        }
    }

    void sequenceReplies()
    {
        const QString source =
            script(QStringLiteral("seq"), QJsonObject{{"blocks", QJsonArray{QJsonObject{{"image", QJsonArray{8, 8}}}}}, {"handlesSequences", true}, {"wraparound", "3.5"}});
        const QStringList enabled{"vt_seq"};
        auto *job = Vesk::filePreview(ZFileItemList{localItem(source, "image/x-vt-seq")}, 64, 64, 0, 70, true, false, &enabled);
        QCOMPARE(job->sequenceIndexWraparoundPoint(), -1.0f);
        QVERIFY(!job->handlesSequences());
        bool handles = false;
        float wraparound = 0;
        connect(job, &Vesk::PreviewJob::gotPreview, this, [&] {
            handles = job->handlesSequences();
            wraparound = job->sequenceIndexWraparoundPoint();
        });
        QCOMPARE(run(job).previews.size(), 1);
        QVERIFY(handles);
        QCOMPARE(wraparound, 3.5f);
    }

    void setters()
    {
        auto *job = Vesk::filePreview(ZFileItemList(), 64, 64, 10, 300, true, true, &m_enabled);
        QCOMPARE(job->overlayIconAlpha(), 300); // kept as given by the constructor
        job->setOverlayIconAlpha(300);
        QCOMPARE(job->overlayIconAlpha(), 255);
        job->setOverlayIconAlpha(-4);
        QCOMPARE(job->overlayIconAlpha(), 0);
        QCOMPARE(job->overlayIconSize(), 10);
        QCOMPARE(job->scaleType(), Vesk::PreviewJob::ScaleAndCache);
        job->setScaleType(Vesk::PreviewJob::ScaleOnly);
        QCOMPARE(job->scaleType(), Vesk::PreviewJob::ScaleOnly);
        job->setScaleType(Vesk::PreviewJob::ScaleType(3));
        QCOMPARE(job->scaleType(), Vesk::PreviewJob::ScaleOnly);
        job->setScaleType(Vesk::PreviewJob::KeepSize);
        QCOMPARE(job->scaleType(), Vesk::PreviewJob::KeepSize);
        job->setSequenceIndex(4);
        QCOMPARE(job->sequenceIndex(), 4);
        QVERIFY(run(job).finished);

        // No save without scale.
        QCOMPARE(Vesk::filePreview(ZFileItemList(), 64, 64, 0, 70, false, true, &m_enabled)->scaleType(), Vesk::PreviewJob::KeepSize);

        Vesk::PreviewJob::setDefaultDevicePixelRatio(2.25);
        const QString source = script(QStringLiteral("ratio"), pictureScript(10, 10));
        QVERIFY(run(Vesk::filePreview(ZFileItemList{localItem(source, scriptType)}, 64, 64, 0, 70, true, false, &m_enabled)).finished);
        Vesk::PreviewJob::setDefaultDevicePixelRatio(1);
        QCOMPARE(requests(m_log).value(0).value("metaData").toObject().value("devicePixelRatio").toString(), QStringLiteral("3"));
    }

    void remoteCopies_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("event");

        QTest::newRow("success") << "success" << "preview";
        QTest::newRow("thumbnail fails") << "thumbnail fails" << "failed";
        QTest::newRow("copy fails") << "copy fails" << "failed";
        QTest::newRow("removed while copying") << "remove while copying" << "failed";
        QTest::newRow("removed while rendering") << "remove while rendering" << "failed";
        QTest::newRow("killed while copying") << "kill while copying" << QString();
        QTest::newRow("killed while rendering") << "kill while rendering" << QString();
    }
    void remoteCopies()
    {
        QFETCH(QString, how);
        QFETCH(QString, event);
        using namespace VeskTest::ScriptedWorker;

        QJsonObject answer = pictureScript(16, 16);
        if (how == "thumbnail fails") {
            answer = QJsonObject{{"error", 128}, {"text", "no"}};
        } else if (how.endsWith("rendering")) {
            answer.insert("waitForKillMs", 20000);
        }
        const QJsonObject entry{{"name", "photo"}, {"type", "file"}, {"size", 10}};
        QJsonArray getSteps;
        if (how.endsWith("copying")) {
            getSteps.append(step("waitForKill", QJsonObject{{"ms", 20000}}));
        }
        getSteps.append(step("data", QJsonObject{{"text", QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))}}));
        writeScript(m_scriptedScript,
                    QJsonArray{statRule(entry),
                               how == "copy fails" ? failingRule("get", 115, "photo") : rule("get", getSteps)});

        const QUrl url(QStringLiteral("vesktest:/remote/photo"));
        auto *job = Vesk::filePreview(ZFileItemList{ZFileItem(url, scriptType)}, 32, 32, 0, 70, true, false, &m_enabled);
        job->setIgnoreMaximumSize(true);
        QPointer<Vesk::PreviewJob> guard(job);
        // A check that fails below must not leave the job running into the next test.
        const auto stopJob = qScopeGuard([&guard] {
            if (guard) {
                guard->kill();
            }
        });
        PreviewOutcome outcome;
        connect(job, &Vesk::PreviewJob::gotPreview, job, [&](const ZFileItem &item) {
            outcome.events.append("preview " + item.url().fileName());
        });
        connect(job, &Vesk::PreviewJob::failed, job, [&](const ZFileItem &item) {
            outcome.events.append("failed " + item.url().fileName());
        });

        if (how.endsWith("copying")) {
            auto copying = [this] {
                const QList<QJsonObject> asked = commands(readLog(m_scriptedLog));
                return !asked.isEmpty() && asked.last().value("command").toString() == QLatin1String("get");
            };
            QTRY_VERIFY_WITH_TIMEOUT(copying(), 10000);
            QVERIFY(!temporaryFiles().isEmpty());
        } else if (how.endsWith("rendering")) {
            QTRY_VERIFY_WITH_TIMEOUT(!requests(m_log).isEmpty(), 10000);
            QVERIFY(QFile::exists(requests(m_log).first().value("path").toString()));
        }
        if (how.startsWith("remove")) {
            job->removeItem(url);
        } else if (how.startsWith("kill")) {
            QVERIFY(job->kill());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 20000);

        QCOMPARE(outcome.events, event.isEmpty() ? QStringList() : QStringList{event + " photo"});
        // The local copy goes on every road.
        QCOMPARE(temporaryFiles(), QStringList());
    }

    void remoteFolderFails()
    {
        using namespace VeskTest::ScriptedWorker;
        writeScript(m_scriptedScript, QJsonArray{statRule(QJsonObject{{"name", "d"}, {"type", "dir"}})});
        const QStringList enabled{"vt_dir"};
        const ZFileItem folder(QUrl(QStringLiteral("vesktest:/remote/d")), QStringLiteral("inode/directory"));
        auto *job = Vesk::filePreview(ZFileItemList{folder}, 32, 32, 0, 70, true, false, &enabled);
        job->setIgnoreMaximumSize(true);
        QCOMPARE(run(job).events, QStringList{"failed d"});
        QVERIFY(requests(m_log).isEmpty());
    }

    void localFolderGoesToTheWorker()
    {
        const QStringList enabled{"vt_dir"};
        QDir(m_dir.path()).mkdir("folder");
        const PreviewOutcome outcome = run(Vesk::filePreview(ZFileItemList{localItem(m_dir.filePath("folder"), "inode/directory")}, 32, 32, 0, 70, true, false, &enabled));
        QVERIFY(outcome.finished);
        QCOMPARE(requests(m_log).value(0).value("path").toString(), m_dir.filePath("folder"));
    }

    void removePendingItem()
    {
        const QString a = script(QStringLiteral("a"), pictureScript(10, 10));
        const QString b = script(QStringLiteral("b"), pictureScript(10, 10));
        const QString c = script(QStringLiteral("c"), pictureScript(10, 10));
        auto *job = Vesk::filePreview(ZFileItemList{localItem(a, scriptType), localItem(b, scriptType), localItem(c, scriptType)}, 32, 32, 0, 70, true, false,
                                      &m_enabled);
        connect(job, &Vesk::PreviewJob::gotPreview, this, [job, b](const ZFileItem &item) {
            if (item.url().fileName() == "a") {
                job->removeItem(QUrl::fromLocalFile(b));
            }
        });
        QCOMPARE(run(job).events, (QStringList{"preview a", "preview c"}));
    }
};

int main(int argc, char **argv)
{
    VeskTest::setupTestEnvironment();
    PreviewFixture::registerTestMimeTypes();
    // Temporary copies of remote files land here, where the suite sees them.
    const QByteArray temporary = QFile::encodeName(VeskTest::testHome()) + "/tmp";
    QDir().mkpath(QString::fromLocal8Bit(temporary));
    qputenv("TMPDIR", temporary);
    QGuiApplication app(argc, argv);
    tst_PreviewJob test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_previewjob.moc"
