// Launches a program through the installed gui library, as an application
// built against an installed Vesk does: an application by its desktop file
// on the files given, then a shell command; prints one pid a line.
#include <applicationlauncherjob.h>
#include <commandlauncherjob.h>
#include <zservice.h>
#include <zwindowsystem.h>

#include <QGuiApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DESKTOPFILE COMMAND [FILE...]\n", argv[0]);
        return 2;
    }
    if (ZWindowSystem::isPlatformWayland()) {
        std::fprintf(stderr, "the offscreen platform is no Wayland session\n");
        return 1;
    }

    auto *launcher = new Vesk::ApplicationLauncherJob(ZService::Ptr(new ZService(QString::fromLocal8Bit(argv[1]))));
    QList<QUrl> urls;
    for (int i = 3; i < argc; ++i) {
        urls.append(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    }
    launcher->setUrls(urls);
    launcher->start();
    if (!launcher->waitForStarted()) {
        std::fprintf(stderr, "launch: %s\n", qPrintable(launcher->errorString()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(launcher->pid()));

    auto *command = new Vesk::CommandLauncherJob(QString::fromLocal8Bit(argv[2]));
    command->start();
    if (!command->exec()) {
        std::fprintf(stderr, "command: %s\n", qPrintable(command->errorString()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(command->pid()));
    return 0;
}
