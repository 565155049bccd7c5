#ifndef VESKTEST_H
#define VESKTEST_H

#include <QByteArray>
#include <QString>
#include <QtTest>

namespace VeskTest
{
/**
 * Points HOME, XDG_RUNTIME_DIR and the XDG data/config/cache folders at a
 * fresh temporary tree and turns on QStandardPaths test mode, so that a
 * suite never touches the real home or runtime folders. Call before the
 * application object exists; VESK_TEST_MAIN does.
 */
void setupTestEnvironment();

/** The temporary home folder made by setupTestEnvironment(). */
QString testHome();

/** Folder of the built programs (veskslave5, example programs). */
QString binDir();

/** Folder that holds the built plug-ins (brix5/vesk/... below it). */
QString pluginDir();

/** Writes @p contents to @p path, creating parent folders. */
bool writeFile(const QString &path, const QByteArray &contents);

/**
 * Makes this process see every built worker plug-in but those named by
 * file name (e.g. "vesk_http.so"), so that a ".protocol" file of the suite
 * can give their protocol to another worker: a plug-in's own metadata wins
 * over such a file. Call before the first protocol lookup.
 */
bool hideWorkerPlugins(const QStringList &fileNames);
}

#define VESK_TEST_MAIN_IMPL(TestObject, AppClass)                                                                                                              \
    int main(int argc, char **argv)                                                                                                                            \
    {                                                                                                                                                          \
        VeskTest::setupTestEnvironment();                                                                                                                      \
        AppClass app(argc, argv);                                                                                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                                                               \
        TestObject tc;                                                                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                                                                                  \
    }

/** A test main on a QCoreApplication, in a temporary home. */
#define VESK_TEST_MAIN(TestObject) VESK_TEST_MAIN_IMPL(TestObject, QCoreApplication)

#endif
