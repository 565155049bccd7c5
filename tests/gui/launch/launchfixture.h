#ifndef LAUNCHFIXTURE_H
#define LAUNCHFIXTURE_H

#include "vesktest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

/**
 * Programs that tell what they were started with: /bin/sh scripts that
 * write their pid, working folder, arguments and a few environment
 * variables to a record file of their own, and desktop files of the
 * user's (trusted) applications folder that run them.
 */
class LaunchFixture
{
public:
    struct Run {
        qint64 pid = 0;
        QString workingDirectory;
        QString token; // XDG_ACTIVATION_TOKEN, "<unset>" when absent
        QString marker; // VESK_TEST_MARKER, "<unset>" when absent
        QStringList arguments;
        // What each argument that names a file held while the program ran.
        QStringList contents;
    };

    LaunchFixture()
    {
        QDir().mkpath(recordFolder());
    }

    ~LaunchFixture()
    {
        for (const QString &path : qAsConst(m_desktopFiles)) {
            QFile::remove(path);
        }
    }

    QString folder() const
    {
        return m_root.path();
    }

    QString recordFolder() const
    {
        return m_root.filePath(QStringLiteral("records"));
    }

    /** An executable recording script named @p name in the fixture's folder. */
    QString script(const QString &name = QStringLiteral("recorder"))
    {
        const QString path = m_root.filePath(name);
        const QByteArray body = "#!/bin/sh\n"
                                "f='"
            + recordFolder().toLocal8Bit()
            + "'/run-$$\n"
              "{\n"
              "  echo \"pid=$$\"\n"
              "  echo \"cwd=$(pwd)\"\n"
              "  echo \"token=${XDG_ACTIVATION_TOKEN-<unset>}\"\n"
              "  echo \"marker=${VESK_TEST_MARKER-<unset>}\"\n"
              "  for a in \"$@\"; do\n"
              "    echo \"arg=$a\"\n"
              "    if [ -f \"$a\" ]; then echo \"content=$(cat \"$a\")\"; fi\n"
              "  done\n"
              "} > \"$f.tmp\"\n"
              "mv \"$f.tmp\" \"$f\"\n";
        VeskTest::writeFile(path, body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    /** The user's applications folder, trusted and searched by the registry. */
    static QString applicationsFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    }

    /** Writes @p name.desktop (an application running @p exec) to @p folder, or to the applications folder. */
    QString desktopFile(const QString &name, const QString &exec, const QByteArray &extra = QByteArray(), const QString &folder = QString())
    {
        const QString path = (folder.isEmpty() ? applicationsFolder() : folder) + QLatin1Char('/') + name + QLatin1String(".desktop");
        const QByteArray contents = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\n" + extra;
        VeskTest::writeFile(path, contents);
        m_desktopFiles.append(path);
        return path;
    }

    /** The finished runs, ordered by pid. */
    QVector<Run> runs() const
    {
        QVector<Run> result;
        const QStringList names = QDir(recordFolder()).entryList({QStringLiteral("run-*")}, QDir::Files);
        for (const QString &name : names) {
            if (name.endsWith(QLatin1String(".tmp"))) {
                continue;
            }
            QFile file(recordFolder() + QLatin1Char('/') + name);
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            Run run;
            const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &line : lines) {
                const int equals = line.indexOf(QLatin1Char('='));
                const QString key = line.left(equals);
                const QString value = line.mid(equals + 1);
                if (key == QLatin1String("pid")) {
                    run.pid = value.toLongLong();
                } else if (key == QLatin1String("cwd")) {
                    run.workingDirectory = value;
                } else if (key == QLatin1String("token")) {
                    run.token = value;
                } else if (key == QLatin1String("marker")) {
                    run.marker = value;
                } else if (key == QLatin1String("arg")) {
                    run.arguments.append(value);
                } else if (key == QLatin1String("content")) {
                    run.contents.append(value);
                }
            }
            result.append(run);
        }
        std::sort(result.begin(), result.end(), [](const Run &a, const Run &b) {
            return a.pid < b.pid;
        });
        return result;
    }

    int runCount() const
    {
        return runs().size();
    }

    /** The run whose first argument is @p argument. */
    Run runWithFirstArgument(const QString &argument) const
    {
        const QVector<Run> all = runs();
        for (const Run &run : all) {
            if (!run.arguments.isEmpty() && run.arguments.first() == argument) {
                return run;
            }
        }
        return Run();
    }

    void clearRuns()
    {
        QDir(recordFolder()).removeRecursively();
        QDir().mkpath(recordFolder());
    }

    /** A file in the fixture's folder holding @p contents. */
    QString file(const QString &name, const QByteArray &contents = "x")
    {
        const QString path = m_root.filePath(name);
        VeskTest::writeFile(path, contents);
        return path;
    }

private:
    QTemporaryDir m_root;
    QStringList m_desktopFiles;
};

#endif
