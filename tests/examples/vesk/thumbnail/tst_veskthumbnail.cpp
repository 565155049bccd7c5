// "vesk thumbnail" as users run it: a line per file, the cache filled as
// the preview job fills it, a failing exit when one file had no preview.

#include "vesktest.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class tst_VeskThumbnail : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    struct Run {
        int exitCode = -1;
        QStringList lines;
    };
    Run vesk(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(VeskTest::binDir() + QStringLiteral("/vesk"), QStringList{QStringLiteral("thumbnail")} + arguments);
        Run run;
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
            run.exitCode = process.exitCode();
            run.lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        return run;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QImage wide(300, 200, QImage::Format_RGB32);
        wide.fill(Qt::darkGreen);
        QVERIFY(wide.save(m_dir.filePath("wide.png"), "PNG"));
        QVERIFY(wide.scaled(1920, 1080).save(m_dir.filePath("photo.jpg"), "JPEG"));
        QVERIFY(VeskTest::writeFile(m_dir.filePath("broken.png"), QByteArray::fromHex("89504e470d0a1a0a") + "broken"));
    }

    void previews()
    {
        // The program finds the same cache folder as this suite: the
        // environment it inherits is this suite's test home.
        const Run run = vesk({"wide.png", "photo.jpg"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines, (QStringList{"128x85 wide.png", "128x72 photo.jpg"}));
        const QString normal = QDir::homePath() + QStringLiteral("/.cache/thumbnails/normal");
        QCOMPARE(QDir(normal).entryList(QDir::Files).size(), 2);

        const Run small = vesk({"--size", "64", "wide.png"});
        QCOMPARE(small.exitCode, 0);
        QCOMPARE(small.lines, QStringList{"64x42 wide.png"});
    }

    void failures()
    {
        const Run run = vesk({"broken.png", "wide.png", "missing.png"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines, (QStringList{"failed broken.png", "128x85 wide.png", "failed missing.png"}));
    }

    void badArguments()
    {
        QCOMPARE(vesk({"--size", "huge", "wide.png"}).exitCode, 2);
        QCOMPARE(vesk({}).exitCode, 2);
    }
};

VESK_TEST_MAIN(tst_VeskThumbnail)

#include "tst_veskthumbnail.moc"
