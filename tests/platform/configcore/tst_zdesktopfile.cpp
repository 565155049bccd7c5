/*
 * Checks ZDesktopFile by writing small .desktop files, opening them by path or by relative name,
 * and comparing what the readers, type checks and authorization check return. The files come from
 * one helper, write(), which puts them in a temporary folder or, given an absolute name, in the
 * standard data folders. Functions ending in _data fill a table, and the test of the same name
 * then runs once per row. Files stay in place between tests, so a name used again is overwritten,
 * and some rows depend on a file another row wrote.
 */
#include "vesktest.h"

#include "zconfiggroup.h"
#include "zdesktopfile.h"
#include "zsharedconfig.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

class tst_ZDesktopFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readers();
    void types_data();
    void types();
    void localizedKeys();
    void linkUrl_data();
    void linkUrl();
    void tryExec_data();
    void tryExec();
    void relativeNamesAndWriting();
    void isDesktopFile_data();
    void isDesktopFile();
    void authorization_data();
    void authorization();
    void authorizationRefusedWithoutRunRight();

private:
    // Returns the full path of the file, or an empty string if it could not be written. A relative
    // name lands in m_dir; an absolute one is used as it stands.
    QString write(const QString &name, const QByteArray &contents, bool executable = false);
    // Deleted with its contents when the test object goes away. Files written to the standard
    // locations are not covered by that.
    QTemporaryDir m_dir;
};

QString tst_ZDesktopFile::write(const QString &name, const QByteArray &contents, bool executable)
{
    const QString path = QDir::isAbsolutePath(name) ? name : m_dir.path() + QLatin1Char('/') + name;
    if (!VeskTest::writeFile(path, contents)) {
        return QString();
    }
    // The permissions are replaced as a whole, so a file rewritten under an old name does not keep
    // an execute bit from earlier. The authorization tests depend on this bit being exactly what
    // was asked for.
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) {
        perms |= QFile::ExeOwner;
    }
    QFile::setPermissions(path, perms);
    return path;
}

void tst_ZDesktopFile::initTestCase()
{
    // With no valid folder, path() would be empty and write() would turn "app.desktop" into
    // "/app.desktop". A failure here makes Qt Test skip the test functions.
    QVERIFY(m_dir.isValid());
}

void tst_ZDesktopFile::readers()
{
    // The doubled backslashes put the escapes \s and \n into the file as text, and $HOME is also
    // stored unexpanded, so decoding is left to the readers. The action "print" is listed but
    // deliberately gets no group.
    const QString path = write(QStringLiteral("app.desktop"),
                               "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Viewer\n"
                               "GenericName=Image Viewer\n"
                               "Comment=Shows\\spictures\\nquickly\n"
                               "Icon=viewer\n"
                               "Exec=viewer %U\n"
                               "Path=$HOME/work\n"
                               "MimeType=image/png;image/jpeg;\n"
                               "Actions=slideshow;print;\n"
                               "X-DocPath=viewer/index.html\n"
                               "NoDisplay=false\n"
                               "\n"
                               "[Desktop Action slideshow]\n"
                               "Name=Slide Show\n"
                               "Exec=viewer --slideshow %U\n");
    QVERIFY(!path.isEmpty());
    const ZDesktopFile file(path);
    QCOMPARE(file.fileName(), path);
    QCOMPARE(file.readType(), QStringLiteral("Application"));
    QCOMPARE(file.readName(), QStringLiteral("Viewer"));
    QCOMPARE(file.readGenericName(), QStringLiteral("Image Viewer"));
    // \s has become a space and \n a line break.
    QCOMPARE(file.readComment(), QStringLiteral("Shows pictures\nquickly"));
    QCOMPARE(file.readIcon(), QStringLiteral("viewer"));
    QCOMPARE(file.readPath(), QDir::homePath() + QStringLiteral("/work"));
    // The closing semicolon ends the last item and must not add an empty third one.
    QCOMPARE(file.readMimeTypes(), (QStringList{"image/png", "image/jpeg"}));
    QCOMPARE(file.readActions(), (QStringList{"slideshow", "print"}));
    QCOMPARE(file.readDocPath(), QStringLiteral("viewer/index.html"));
    QVERIFY(!file.noDisplay());
    QCOMPARE(file.desktopGroup().name(), QStringLiteral("Desktop Entry"));
    QCOMPARE(file.desktopGroup().readEntry("Exec", QString()), QStringLiteral("viewer %U"));
    QVERIFY(file.hasActionGroup(QStringLiteral("slideshow")));
    // Being named in Actions is not enough: the group itself has to exist.
    QVERIFY(!file.hasActionGroup(QStringLiteral("print")));
    QCOMPARE(file.actionGroup(QStringLiteral("slideshow")).readEntry("Exec", QString()), QStringLiteral("viewer --slideshow %U"));
    // Keys that are not in the file read as empty strings.
    QCOMPARE(file.readUrl(), QString());
    QCOMPARE(file.readDevice(), QString());

    // Hidden=true alone must make noDisplay() true, without a NoDisplay key. DocPath is read here
    // because X-DocPath is absent.
    const ZDesktopFile hidden(write(QStringLiteral("hidden.desktop"), "[Desktop Entry]\nType=Application\nHidden=true\nDocPath=old/path\n"));
    QVERIFY(hidden.noDisplay());
    QCOMPARE(hidden.readDocPath(), QStringLiteral("old/path"));

    // A file that is missing or not in the desktop-entry form reads empty.
    const ZDesktopFile missing(m_dir.path() + QStringLiteral("/missing.desktop"));
    QCOMPARE(missing.readType(), QString());
    QVERIFY(!missing.hasApplicationType());
    // The length is given because the data starts with a zero byte; without it the array would end
    // there and the file would be empty.
    const ZDesktopFile garbage(write(QStringLiteral("garbage.desktop"), QByteArray("\x00\x01[[[\n=\n", 8)));
    QCOMPARE(garbage.readName(), QString());
}

void tst_ZDesktopFile::types_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("application");
    QTest::addColumn<bool>("mimeType");
    QTest::addColumn<bool>("device");

    QTest::newRow("Link") << QByteArray("Link") << true << false << false << false;
    QTest::newRow("Application") << QByteArray("Application") << false << true << false << false;
    QTest::newRow("MimeType") << QByteArray("MimeType") << false << false << true << false;
    QTest::newRow("FSDevice") << QByteArray("FSDevice") << false << false << false << true;
    // A type that none of the four checks knows is still returned by readType(), but every check
    // is false.
    QTest::newRow("Service") << QByteArray("Service") << false << false << false << false;
    // Type names are matched with their case, so "link" is not a link.
    QTest::newRow("lower case") << QByteArray("link") << false << false << false << false;
    // An empty type makes types() leave out the Type line altogether.
    QTest::newRow("none") << QByteArray() << false << false << false << false;
}

void tst_ZDesktopFile::types()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, link);
    QFETCH(bool, application);
    QFETCH(bool, mimeType);
    QFETCH(bool, device);

    QByteArray contents = "[Desktop Entry]\nName=x\n";
    if (!type.isEmpty()) {
        contents += "Type=" + type + "\n";
    }
    // Every row overwrites the same file, so each new object has to pick up the current contents.
    const ZDesktopFile file(write(QStringLiteral("type.desktop"), contents));
    QCOMPARE(file.readType(), QString::fromLatin1(type));
    QCOMPARE(file.hasLinkType(), link);
    QCOMPARE(file.hasApplicationType(), application);
    QCOMPARE(file.hasMimeTypeType(), mimeType);
    QCOMPARE(file.hasDeviceType(), device);
}

void tst_ZDesktopFile::localizedKeys()
{
    // The bytes c3 b6 are the UTF-8 form of the o with two dots expected below. Comment has a
    // German translation but no French one, which tests the fallback.
    const QString path = write(QStringLiteral("loc.desktop"),
                               "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Trash\n"
                               "Name[de]=Papierkorb\n"
                               "Name[fr_CA]=Corbeille (CA)\n"
                               "Name[fr]=Corbeille\n"
                               "Comment=Deleted files\n"
                               "Comment[de]=Gel\xc3\xb6schte Dateien\n");
    // A default-constructed QLocale holds the current default, so it must be taken before the
    // first setDefault() call to be restored at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    {
        // The file is opened anew after each locale change, so nothing here relies on an open
        // object noticing the switch.
        const ZDesktopFile file(path);
        QCOMPARE(file.readName(), QStringLiteral("Papierkorb"));
        QCOMPARE(file.readComment(), QStringLiteral("Gel\u00f6schte Dateien"));
    }
    QLocale::setDefault(QLocale(QStringLiteral("fr_CA")));
    {
        const ZDesktopFile file(path);
        // The full match fr_CA wins over the plain fr key.
        QCOMPARE(file.readName(), QStringLiteral("Corbeille (CA)"));
        // With no French comment, the untranslated value is used and not the German one.
        QCOMPARE(file.readComment(), QStringLiteral("Deleted files"));
    }
    QLocale::setDefault(QLocale(QStringLiteral("fr_BE")));
    {
        const ZDesktopFile file(path);
        // There is no fr_BE key, so the country is dropped and fr matches.
        QCOMPARE(file.readName(), QStringLiteral("Corbeille"));
    }
    QLocale::setDefault(QLocale::c());
    {
        const ZDesktopFile file(path);
        QCOMPARE(file.readName(), QStringLiteral("Trash"));
    }
    QLocale::setDefault(saved);
}

void tst_ZDesktopFile::linkUrl_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("url");

    // The space is returned as written, not percent-encoded.
    QTest::newRow("remote") << QByteArray("[Desktop Entry]\nType=Link\nURL=https://example.org/a b\n") << QStringLiteral("https://example.org/a b");
    QTest::newRow("absolute path") << QByteArray("[Desktop Entry]\nType=Link\nURL=/srv/some file\n")
                                   << QUrl::fromLocalFile(QStringLiteral("/srv/some file")).toString();
    // The variable has to be expanded first: "$HOME/notes" only becomes an absolute path, and so a
    // file URL, afterwards.
    QTest::newRow("variable") << QByteArray("[Desktop Entry]\nType=Link\nURL=$HOME/notes\n")
                              << QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/notes")).toString();
    QTest::newRow("trash") << QByteArray("[Desktop Entry]\nType=Link\nURL=trash:/\nEmptyIcon=user-trash\n") << QStringLiteral("trash:/");
    // The URL key is present, but readUrl() returns nothing for a device entry.
    QTest::newRow("device has none") << QByteArray("[Desktop Entry]\nType=FSDevice\nDev=/dev/sdb1\nURL=file:///media\n") << QString();
    QTest::newRow("no key") << QByteArray("[Desktop Entry]\nType=Link\n") << QString();
}

void tst_ZDesktopFile::linkUrl()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, url);
    const ZDesktopFile file(write(QStringLiteral("link.desktop"), contents));
    QCOMPARE(file.readUrl(), url);
}

void tst_ZDesktopFile::tryExec_data()
{
    QTest::addColumn<QString>("tryExec");
    QTest::addColumn<bool>("installed");

    // The empty string makes tryExec() omit the key, and an entry without TryExec counts as
    // installed.
    QTest::newRow("absent") << QString() << true;
    QTest::newRow("in PATH") << QStringLiteral("sh") << true;
    QTest::newRow("absolute") << QStringLiteral("/bin/sh") << true;
    QTest::newRow("not in PATH") << QStringLiteral("no-such-program-zz") << false;
    QTest::newRow("absolute, missing") << QStringLiteral("/nonexistent/prog") << false;
    // The file exists but write() gives it no execute bit, so existence alone must not be enough.
    QTest::newRow("absolute, not executable") << write(QStringLiteral("plain-file"), "data") << false;
}

void tst_ZDesktopFile::tryExec()
{
    QFETCH(QString, tryExec);
    QFETCH(bool, installed);
    QByteArray contents = "[Desktop Entry]\nType=Application\nExec=x\n";
    if (!tryExec.isEmpty()) {
        contents += "TryExec=" + tryExec.toUtf8() + "\n";
    }
    const ZDesktopFile file(write(QStringLiteral("try.desktop"), contents));
    QCOMPARE(file.tryExec(), installed);
}

void tst_ZDesktopFile::relativeNamesAndWriting()
{
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString path = write(apps + QStringLiteral("/editor.desktop"), "[Desktop Entry]\nType=Application\nName=Editor\n");
    QVERIFY(!path.isEmpty());
    {
        // A bare relative name is looked up in the applications folder, where the file was just
        // written.
        ZDesktopFile file(QStringLiteral("editor.desktop"));
        QCOMPARE(file.fileName(), path);
        QCOMPARE(file.readName(), QStringLiteral("Editor"));
        // The group is held by value, yet what is written through it must reach the file when
        // file.sync() is called.
        ZConfigGroup group = file.desktopGroup();
        group.writeEntry("Comment", QStringLiteral("Edits text"));
        QVERIFY(file.sync());
    }
    // A second object reads the file after the first is gone, so the value cannot come from the
    // first one's memory.
    QCOMPARE(ZDesktopFile(path).readComment(), QStringLiteral("Edits text"));

    // A name that no folder holds yet is created in the writable one.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    {
        ZDesktopFile file(QStandardPaths::GenericDataLocation, QStringLiteral("RecentDocuments/a.desktop"));
        QCOMPARE(file.fileName(), dataFolder + QStringLiteral("/RecentDocuments/a.desktop"));
        // Each desktopGroup() call returns a separate temporary; both entries must still end up in
        // the same file.
        file.desktopGroup().writeEntry("Type", QStringLiteral("Link"));
        file.desktopGroup().writePathEntry("URL", QStringLiteral("/tmp/a"));
        QVERIFY(file.sync());
    }
    const ZDesktopFile again(dataFolder + QStringLiteral("/RecentDocuments/a.desktop"));
    QVERIFY(again.hasLinkType());
    // The path was stored as /tmp/a and is turned into a URL on reading.
    QCOMPARE(again.readUrl(), QStringLiteral("file:///tmp/a"));
}

void tst_ZDesktopFile::isDesktopFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("desktop");

    // Only the name is judged, so these paths need not exist.
    QTest::newRow("desktop") << QStringLiteral("/usr/share/applications/a.desktop") << true;
    QTest::newRow("relative") << QStringLiteral("a.desktop") << true;
    QTest::newRow("directory file") << QStringLiteral("/tmp/.directory") << false;
    QTest::newRow("upper case") << QStringLiteral("/tmp/A.DESKTOP") << false;
    // The suffix has to be at the very end of the name.
    QTest::newRow("other") << QStringLiteral("/tmp/a.desktop.txt") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_ZDesktopFile::isDesktopFile()
{
    QFETCH(QString, path);
    QFETCH(bool, desktop);
    QCOMPARE(ZDesktopFile::isDesktopFile(path), desktop);
}

void tst_ZDesktopFile::authorization_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("authorized");

    // All files share this content, so the results differ only by location, execute bit or link.
    const QByteArray entry = "[Desktop Entry]\nType=Application\nExec=true\n";
    const QString userApps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The first of the system data folders set up by the test main.
    const QString systemData = VeskTest::testHome() + QStringLiteral("/usr/share");

    QTest::newRow("downloaded, not executable") << write(QStringLiteral("Downloads/evil.desktop"), entry) << false;
    QTest::newRow("downloaded, executable") << write(QStringLiteral("Downloads/mine.desktop"), entry, true) << true;
    QTest::newRow("user's applications folder") << write(userApps + QStringLiteral("/user.desktop"), entry) << true;
    // Within the user's data folder only the applications sub-folder is trusted, whereas the
    // system rows below accept other sub-folders too.
    QTest::newRow("user's data folder, elsewhere") << write(userData + QStringLiteral("/other/x.desktop"), entry) << false;
    QTest::newRow("system data folder") << write(systemData + QStringLiteral("/applications/sys.desktop"), entry) << true;
    QTest::newRow("system data folder, other sub-folder") << write(systemData + QStringLiteral("/templates/t.desktop"), entry) << true;
    // Found because the "system data folder" row wrote this file. The whole table is filled before
    // its first row runs, so the file is there in time.
    QTest::newRow("relative, located in the data folders") << QStringLiteral("applications/sys.desktop") << true;
    QTest::newRow("relative, nowhere") << QStringLiteral("applications/nowhere.desktop") << false;
    QTest::newRow("missing") << m_dir.path() + QStringLiteral("/missing.desktop") << false;
    QTest::newRow("empty") << QString() << false;

    // A trusted-looking name that leads elsewhere lends no trust.
    const QString target = write(QStringLiteral("Downloads/target.desktop"), entry);
    const QString link = userApps + QStringLiteral("/link.desktop");
    // QFile::link() does not replace an existing file, so a leftover link has to go first.
    QFile::remove(link);
    QFile::link(target, link);
    QTest::newRow("link into the applications folder") << link << false;
    // A folder whose name only starts like a trusted one.
    QTest::newRow("look-alike folder") << write(userApps + QStringLiteral("-evil/x.desktop"), entry) << false;
}

void tst_ZDesktopFile::authorization()
{
    QFETCH(QString, path);
    QFETCH(bool, authorized);
    QCOMPARE(ZDesktopFile::isAuthorizedDesktopFile(path), authorized);
}

void tst_ZDesktopFile::authorizationRefusedWithoutRunRight()
{
    const QByteArray entry = "[Desktop Entry]\nType=Application\nExec=true\n";
    // One file is authorized by its execute bit, the other by its folder, so the restriction can
    // be checked against both grounds.
    const QString executable = write(QStringLiteral("Downloads/runnable.desktop"), entry, true);
    const QString installed = write(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QStringLiteral("/ok.desktop"), entry);
    // Shows that the file is accepted before the restriction, so the later refusal is due to the
    // setting.
    QVERIFY(ZDesktopFile::isAuthorizedDesktopFile(executable));

    const QString rc = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QCoreApplication::applicationName() + QStringLiteral("rc");
    QVERIFY(VeskTest::writeFile(rc, "[Brix Action Restrictions]\nrun_desktop_files=false\n"));
    // The shared configuration may already be loaded, so it must be read again to see the new
    // file.
    ZSharedConfig::openConfig()->reparseConfiguration();
    // The results are kept and checked only after the cleanup. A failing QVERIFY returns at once
    // and would leave the restriction in force.
    const bool executableAllowed = ZDesktopFile::isAuthorizedDesktopFile(executable);
    const bool installedAllowed = ZDesktopFile::isAuthorizedDesktopFile(installed);
    // The file must be removed before the second reparse, or the restriction would be read in
    // again.
    QFile::remove(rc);
    ZSharedConfig::openConfig()->reparseConfiguration();
    // The setting withdraws the trust given by the execute bit, while files in the applications
    // folder stay authorized.
    QVERIFY(!executableAllowed);
    QVERIFY(installedAllowed);
}

VESK_TEST_MAIN(tst_ZDesktopFile)

#include "tst_zdesktopfile.moc"
