// A service-menu desktop file as any user or package may install it, and
// the same text as a folder's ".directory": the context menus built for a
// text file, a folder, and a text file with a remote one. Whatever the
// file says, a menu is built, and the count of entries it answers is the
// count of service-menu actions it holds.

#include "../xdgroot.h"
#include "zfileitemactions.h"

#include <zfileitem.h>
#include <zfileitemlist.h>
#include <zfileitemlistproperties.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMenu>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>

namespace
{
QString s_root;

int serviceActionsIn(const QMenu *menu)
{
    int count = 0;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *action : actions) {
        if (action->menu()) {
            count += serviceActionsIn(action->menu());
        } else if (action->objectName() == QLatin1String("menuaction")) {
            ++count;
        }
    }
    return count;
}

void checkMenu(const ZFileItemList &items)
{
    ZFileItemActions actions;
    actions.setItemListProperties(ZFileItemListProperties(items));
    QMenu menu;
    if (actions.addServiceActionsTo(&menu) != serviceActionsIn(&menu)) {
        std::abort();
    }
}
}

// The font configuration and the offscreen screens are read once and kept
// until exit; no program can free them.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libqoffscreen.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    s_root = VeskFuzz::makeXdgRoot("servicemenu");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VeskFuzz::writeFile(s_root + QLatin1String("/items/notes.txt"), "notes\n");
    QDir().mkpath(s_root + QLatin1String("/items/folder"));
    // Never destroyed: at exit, after Qt's own globals, it would crash.
    static QApplication *app = new QApplication(*argc, *argv);
    Q_UNUSED(app)
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray contents(reinterpret_cast<const char *>(data), int(size));
    VeskFuzz::writeFile(s_root + QLatin1String("/system/vesk/servicemenus/fuzz.desktop"), contents);
    VeskFuzz::writeFile(s_root + QLatin1String("/items/folder/.directory"), contents);

    const ZFileItem text(QUrl::fromLocalFile(s_root + QLatin1String("/items/notes.txt")));
    const ZFileItem folder(QUrl::fromLocalFile(s_root + QLatin1String("/items/folder")));
    const ZFileItem remote(QUrl(QStringLiteral("sftp://fuzz.example/notes.txt")), QStringLiteral("text/plain"), S_IFREG);
    checkMenu({text});
    checkMenu({folder});
    checkMenu({text, remote});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
