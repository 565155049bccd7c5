/*
 * Lets the user pick an application from a filtered tree or type a command, and turns that into a
 * service for the caller. The constructors settle the MIME type first, then init builds the
 * widgets around it. While the dialog is open, the slots keep the filter, the highlighted service,
 * the terminal boxes and the OK button in step. On accept, storeChoice resolves the input to a
 * known or new service, writes the desktop file, association and history as needed, and reports
 * files it could not write. The caller then reads the outcome through text and service.
 */
#include "zopenwithdialog.h"
#include "qtreeviewproxyfilter_p.h"
#include "veskwidgetsdebug.h"
#include "zapplicationmodel_p.h"
#include "zapplicationview_p.h"
#include "zopenwithdialog_p.h"
#include "zurlcompletion.h"
#include "zurlrequester.h"

#include <commandlauncherjob.h>
#include <desktopexecparser.h>

#include <zauthorized.h>
#include <zcollapsiblegroupbox.h>
#include <zcombobox.h>
#include <zconfig.h>
#include <zconfiggroup.h>
#include <zdesktopfile.h>
#include <zhistorycombobox.h>
#include <zlineedit.h>
#include <zlocalizedstring.h>
#include <zmessagebox.h>
#include <zsharedconfig.h>
#include <zshell.h>
#include <zstringhandler.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

namespace
{
const char s_historyGroup[] = "Open-with settings";
const char s_defaultTerminal[] = "tervo";
// The software store's desktop name in the registry.
const char s_storeDesktopName[] = "org.brix.veyrastorvo";

// Callers compare the result with s_defaultTerminal, because the no-close option is offered and
// passed for that terminal alone.
QString terminalApplication()
{
    const ZConfigGroup general(ZSharedConfig::openConfig(), "General");
    return general.readPathEntry("TerminalApplication", QString::fromLatin1(s_defaultTerminal));
}

// What is left of an Exec line once the parts that only pass files, the
// caption or icons are gone: two lines that differ only there run the same
// program the same way.
QString simplifiedExec(QString exec)
{
    // "foo --new %U" and "foo --new %f" both come out as "foo --new": case is ignored for these
    // two placeholders, and simplified() closes the gaps left behind.
    exec.remove(QLatin1String("%u"), Qt::CaseInsensitive);
    exec.remove(QLatin1String("%f"), Qt::CaseInsensitive);
    exec.remove(QLatin1String("-caption %c"));
    exec.remove(QLatin1String("-caption \"%c\""));
    exec.remove(QLatin1String("%i"));
    exec.remove(QLatin1String("%m"));
    return exec.simplified();
}

// True for %u, %U, %f and %F. Callers use a false result to decide that a placeholder has to be
// appended.
bool passesFiles(const QString &typed)
{
    return typed.contains(QLatin1String("%u"), Qt::CaseInsensitive) || typed.contains(QLatin1String("%f"), Qt::CaseInsensitive);
}

// Gives a full path for the failure message; the files themselves are opened by name through
// ZConfig.
QString userConfigPath(const QString &fileName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + fileName;
}
}

// The type is kept for exactly one URL that the database recognizes. Several URLs, none, or the
// default type leave mimeType empty, and init then creates neither the remember box nor the store
// button.
void ZOpenWithDialogPrivate::setMimeTypeFromUrls(const QList<QUrl> &urls)
{
    if (urls.count() == 1) {
        const QMimeDatabase db;
        const QMimeType type = db.mimeTypeForUrl(urls.first());
        mimeType = type.name();
        mimeTypeComment = type.comment();
        if (type.isDefault()) {
            mimeType.clear();
        }
    } else {
        mimeType.clear();
    }
}

// An unknown name is kept, so an application can still be associated with it. Its description
// stays empty, and init then shows the quoted name alone.
void ZOpenWithDialogPrivate::setMimeType(const QString &name)
{
    mimeType = name;
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(name);
    mimeTypeComment = type.isValid() ? type.comment() : QString();
}

// Must run after the MIME type is set, since the remember box and the store button are created
// only if it is not empty. That is why storeChoice tests remember for null.
void ZOpenWithDialogPrivate::init(const QString &text, const QString &value)
{
    // Without shell access the user can choose from the list but not enter a command: the line is
    // read-only, and the browse button and both terminal boxes are hidden.
    const bool shellAccess = ZAuthorized::authorize(ZAuthorized::SHELL_ACCESS);
    curService.reset();
    chosenService.reset();
    view = nullptr;
    terminalDirty = false;

    auto *topLayout = new QVBoxLayout(q);
    label = new QLabel(text, q);
    label->setWordWrap(true);
    topLayout->addWidget(label);

    if (shellAccess) {
        auto *combo = new ZHistoryComboBox(q);
        combo->lineEdit()->setClearButtonEnabled(true);
        combo->setToolTip(i18n("Type to filter the applications below, or specify the name of a command.\nPress down arrow to navigate the results."));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setDuplicatesEnabled(false);
        const ZConfigGroup cg(ZSharedConfig::openStateConfig(), s_historyGroup);
        // The lower bound keeps a stored 0 or negative number from leaving the history without
        // room.
        combo->setMaxCount(qMax(1, cg.readEntry("Maximum history", 15)));
        const int mode = cg.readEntry("CompletionMode", int(ZCompletion::CompletionNone));
        // A mode this version does not know (a hand-edited file) means none.
        const bool knownMode = mode >= int(ZCompletion::CompletionNone) && mode <= int(ZCompletion::CompletionPopupAuto);
        combo->setCompletionMode(knownMode ? ZCompletion::CompletionMode(mode) : ZCompletion::CompletionNone);
        combo->setHistoryItems(cg.readEntry("History", QStringList()), true);
        edit = new ZUrlRequester(combo, q);
        edit->installEventFilter(q);
    } else {
        edit = new ZUrlRequester(q);
        edit->lineEdit()->setReadOnly(true);
        edit->button()->hide();
    }

    // The text is set before textChanged is connected, because slotTextChanged needs the view and
    // the button box, which do not exist yet. The explicit call at the end of init makes up for
    // it.
    edit->setText(value);
    edit->setWhatsThis(
        i18n("Following the command, you can have several place holders which will be replaced "
             "with the actual values when the actual program is run:\n"
             "%f - a single file name\n"
             "%F - a list of files; use for applications that can open several local files at once\n"
             "%u - a single URL\n"
             "%U - a list of URLs\n"
             "%d - the directory of the file to open\n"
             "%D - a list of directories\n"
             "%i - the icon\n"
             "%m - the mini-icon\n"
             "%c - the comment"));
    topLayout->addWidget(edit);

    if (ZComboBox *combo = edit->comboBox()) {
        auto *completion = new ZUrlCompletion(ZUrlCompletion::ExecutableCompletion);
        // The combo box becomes the parent, so the completion object is deleted with it.
        completion->setParent(combo);
        combo->setCompletionObject(completion);
    }

    QObject::connect(edit, &ZUrlRequester::textChanged, q, &ZOpenWithDialog::slotTextChanged);
    QObject::connect(edit, &ZUrlRequester::urlSelected, q, [this](const QUrl &url) {
        // Quoting keeps a path with blanks together as one argument, since the line is later
        // parsed as a command. Setting the text also runs slotTextChanged.
        edit->setText(ZShell::quoteArg(url.isLocalFile() ? url.toLocalFile() : url.toDisplayString()));
    });

    view = new ZApplicationView(q);
    // The view owns the proxy and the proxy owns the model, so they are deleted together.
    auto *proxy = new QTreeViewProxyFilter(view);
    auto *model = new ZApplicationModel(proxy);
    proxy->setSourceModel(model);
    proxy->setFilterKeyColumn(0);
    // Applications sit below groups. Without recursive filtering, a matching application would
    // vanish whenever its group's own name did not match.
    proxy->setRecursiveFilteringEnabled(true);
    view->setModels(model, proxy);
    topLayout->addWidget(view, 1);
    QObject::connect(view, &ZApplicationView::selected, q, &ZOpenWithDialog::slotSelected);
    QObject::connect(view, &ZApplicationView::highlighted, q, &ZOpenWithDialog::slotHighlighted);
    QObject::connect(view, &QAbstractItemView::doubleClicked, q, [this]() {
        // A double click with a group current must not accept the dialog, as a group is no
        // application.
        if (!view->currentIsGroup()) {
            q->accept();
        }
    });

    if (!mimeType.isEmpty()) {
        const QString type = mimeTypeComment.isEmpty() ? QStringLiteral("\"%1\"").arg(mimeType) : QStringLiteral("\"%1\" (%2)").arg(mimeTypeComment, mimeType);
        remember = new QCheckBox(i18n("&Remember application association for all files of type\n%1", type), q);
        topLayout->addWidget(remember);
    }

    terminalGroup = new ZCollapsibleGroupBox(q);
    terminalGroup->setTitle(i18nc("@title:group", "Terminal options"));
    auto *groupLayout = new QVBoxLayout(terminalGroup);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    // The group shows and hides its direct children as it opens and
    // closes; the boxes sit one level down so that a box hidden here stays
    // hidden when the user opens the group.
    auto *terminalOptions = new QWidget(terminalGroup);
    groupLayout->addWidget(terminalOptions);
    auto *terminalLayout = new QVBoxLayout(terminalOptions);
    terminalLayout->setContentsMargins(0, 0, 0, 0);
    terminal = new QCheckBox(i18n("Run in &terminal"), terminalOptions);
    if (!shellAccess) {
        terminal->hide();
    }
    QObject::connect(terminal, &QAbstractButton::toggled, q, &ZOpenWithDialog::slotTerminalToggled);
    terminalLayout->addWidget(terminal);

    auto *noCloseLayout = new QHBoxLayout;
    const int indent = q->style()->pixelMetric(QStyle::PM_IndicatorWidth) + q->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    noCloseLayout->addSpacing(indent);
    noCloseOnExit = new QCheckBox(i18n("&Do not close when command exits"), terminalOptions);
    noCloseOnExit->setChecked(false);
    // Starts disabled because the terminal box starts unchecked; slotTerminalToggled keeps the two
    // in step from then on.
    noCloseOnExit->setDisabled(true);
    if (!shellAccess || terminalApplication() != QLatin1String(s_defaultTerminal)) {
        noCloseOnExit->hide();
    }
    noCloseLayout->addWidget(noCloseOnExit);
    terminalLayout->addLayout(noCloseLayout);
    topLayout->addWidget(terminalGroup);

    // The button needs a type to search for and the store's own service in the registry.
    if (!mimeType.isEmpty() && ZService::serviceByDesktopName(QString::fromLatin1(s_storeDesktopName))) {
        auto *storeButton = new QPushButton(QIcon::fromTheme(QStringLiteral("veyrastorvo")), i18n("Get more Apps from Storvo"), q);
        storeButton->setObjectName(QStringLiteral("storeButton"));
        QObject::connect(storeButton, &QPushButton::clicked, q, [this]() {
            auto *job = new Vesk::CommandLauncherJob(QStringLiteral("veyra-storvo"), {QStringLiteral("--mime"), mimeType});
            job->setDesktopName(QString::fromLatin1(s_storeDesktopName));
            job->start();
        });
        topLayout->addWidget(storeButton);
    }

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, q);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, q, &ZOpenWithDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, q, &QDialog::reject);
    topLayout->addWidget(buttonBox);

    q->setMinimumSize(q->minimumSizeHint());
    const QScreen *screen = q->screen() ? q->screen() : QGuiApplication::primaryScreen();
    // Takes 60 percent of the usable height: 1080 pixels give 1080 * 6 / 10 = 648. The
    // multiplication comes first, as 6 / 10 alone would be 0 in integers. The resize below still
    // respects the minimum height.
    const int height = screen ? screen->availableGeometry().height() * 6 / 10 : q->minimumHeight();
    q->resize(q->minimumWidth(), qMax(height, q->minimumHeight()));
    edit->setFocus();
    q->slotTextChanged();
}

// Returns false, after an error message, if the typed text leads to no usable program;
// chosenService is null then. A file that cannot be written does not count as such a failure: the
// choice is still used and the user is told at the end.
bool ZOpenWithDialogPrivate::storeChoice()
{
    const QString typed = edit->text();
    QString fullExec = typed;
    QString serviceName;
    QString baseName;
    QString similarPath;
    QString similarExec;
    failedFiles.clear();

    // A highlighted entry takes precedence; the typed text is searched for a program only when
    // there is none.
    chosenService = curService;
    if (!chosenService) {
        baseName = Vesk::DesktopExecParser::executableName(typed);
        if (baseName.isEmpty()) {
            ZMessageBox::error(q, i18n("Could not extract executable name from '%1', please type a valid program name.", typed));
            return false;
        }

        const QString typedExec = simplifiedExec(typed);
        serviceName = baseName;
        // Tries the names foo, foo-2, foo-3 and so on until a visible application runs the same
        // command or a name is free. If "foo" runs "foo --bar %u" and "foo-2" runs "foo %U",
        // typing "foo %f" picks foo-2. Without a match, serviceName ends as a free name for a new
        // desktop file, and similarPath holds the last visible application passed on the way.
        for (int counter = 2;; ++counter) {
            const ZService::Ptr service = ZService::serviceByDesktopName(serviceName);
            if (!service) {
                break;
            }
            if (!service->noDisplay() && service->isApplication()) {
                if (simplifiedExec(service->exec()) == typedExec) {
                    chosenService = service;
                    break;
                }
                similarPath = service->entryPath();
                similarExec = service->exec();
            }
            serviceName = baseName + QLatin1Char('-') + QString::number(counter);
        }
    }

    if (chosenService) {
        serviceName = baseName = chosenService->name();
        fullExec = chosenService->exec();
    } else {
        const QString program = Vesk::DesktopExecParser::executablePath(typed);
        // A typed command must lead to an executable, while a known service is taken as it is. The
        // exists() test tells a file that cannot be run from one that is missing.
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            const QString text = QFileInfo::exists(program)
                ? xi18nc("@info", "<filename>%1</filename> does not appear to be an executable program.", program)
                : xi18nc("@info", "<filename>%1</filename> was not found; please enter a valid path to an executable program.", program);
            ZMessageBox::error(q, text);
            return false;
        }
    }

    QString terminalProgram;
    const bool inTerminal = terminal->isChecked();
    const bool noClose = noCloseOnExit->isChecked();
    // Left empty unless a terminal is wanted, in which case text() returns it. For "top" in the
    // default terminal with the no-close box checked it becomes "tervo --noclose -e top".
    command.clear();
    if (inTerminal) {
        terminalProgram = terminalApplication();
        command = terminalProgram;
        if (terminalProgram == QLatin1String(s_defaultTerminal) && noClose) {
            command += QLatin1String(" --noclose");
        }
        command += QLatin1String(" -e ") + edit->text();
    }

    // A service whose terminal setting differs from the box cannot be used unchanged. Dropping it
    // sends the choice down the path for new services, with fullExec still holding its command.
    if (chosenService && chosenService->terminal() != inTerminal) {
        chosenService.reset();
    }

    const bool rememberChecked = remember && remember->isChecked();
    if (chosenService) {
        if (rememberChecked) {
            rememberAssociation(chosenService->storageId());
        }
    } else {
        bool stored = false;
        if (saveNewApplications || rememberChecked) {
            QString menuId;
            const QString newPath = ZService::newServicePath(false, serviceName, &menuId);
            if (writeDesktopFile(newPath, fullExec, typed, terminalProgram)) {
                // The file is read back to see whether it gives a valid service. If not, stored
                // stays false and the unsaved service below is used.
                const ZService::Ptr service(new ZService(newPath));
                if (service->isValid()) {
                    stored = true;
                    if (!mimeType.isEmpty()) {
                        // rememberAssociation may set chosenService from the registry; the
                        // assignment after it gives the service just read the last word.
                        rememberAssociation(menuId);
                    }
                    chosenService = service;
                }
            }
        }
        // The desktop file could not be written: the command still runs,
        // this time only, as a service that is not stored.
        if (!stored) {
            if (!similarPath.isEmpty()) {
                // A typed command without a placeholder borrows the one of the similar
                // application. For "foo --new" and a similar Exec of "foo %U", pos is 4 and the
                // result is "foo --new %U". Copying the two characters preserves their case.
                if (!passesFiles(typed)) {
                    int pos = similarExec.indexOf(QLatin1String("%u"), 0, Qt::CaseInsensitive);
                    if (pos == -1) {
                        pos = similarExec.indexOf(QLatin1String("%f"), 0, Qt::CaseInsensitive);
                    }
                    if (pos != -1) {
                        fullExec += QLatin1Char(' ') + similarExec.midRef(pos, 2);
                    }
                }
                // A separate object is read from the file, so the new command does not change the
                // service found in the registry.
                chosenService = ZService::Ptr(new ZService(similarPath));
                chosenService->setExec(fullExec);
            } else {
                chosenService = ZService::Ptr(new ZService(baseName, fullExec, QString()));
            }
            // The unsaved service needs the same terminal settings that writeDesktopFile would
            // have stored.
            if (inTerminal) {
                chosenService->setTerminal(true);
                if (terminalProgram == QLatin1String(s_defaultTerminal) && noClose) {
                    chosenService->setTerminalOptions(QStringLiteral("--noclose"));
                }
            }
        }
    }

    // The history comes first because saving it can add to failedFiles, which the report then
    // lists.
    saveHistory();
    reportFailedFiles();
    return true;
}

bool ZOpenWithDialogPrivate::writeDesktopFile(const QString &path, const QString &fullExec, const QString &typed, const QString &terminalProgram)
{
    ZDesktopFile desktopFile(path);
    ZConfigGroup cg = desktopFile.desktopGroup();
    cg.writeEntry("Type", QStringLiteral("Application"));

    QString name = Vesk::DesktopExecParser::executableName(fullExec);
    const QString trimmed = fullExec.trimmed();
    const int blank = trimmed.indexOf(QLatin1Char(' '));
    // Arguments become part of the name so that variants of one program can be told apart: " --bar
    // %U" adds "--bar". After trimming, a blank cannot be at position 0, and a command without one
    // keeps the bare program name.
    if (blank > 0) {
        const QString arguments = simplifiedExec(trimmed.mid(blank));
        if (!arguments.isEmpty()) {
            name += QLatin1Char(' ') + arguments;
        }
    }
    cg.writeEntry("Name", name);

    QString exec = fullExec;
    // A scheme handler has to receive the URL, so a typed "foo" is written as "foo %u".
    if (mimeType.startsWith(QLatin1String("x-scheme-handler/")) && !passesFiles(typed)) {
        exec += QLatin1String(" %u");
    }
    cg.writeEntry("Exec", exec);
    // Keeps the entry out of application menus, while it can still be associated with a type.
    cg.writeEntry("NoDisplay", true);
    if (terminal->isChecked()) {
        cg.writeEntry("Terminal", true);
        if (terminalProgram == QLatin1String(s_defaultTerminal) && noCloseOnExit->isChecked()) {
            cg.writeEntry("TerminalOptions", QStringLiteral("--noclose"));
        }
    }
    if (!mimeType.isEmpty()) {
        cg.writeXdgListEntry("MimeType", QStringList{mimeType});
    }
    // Success requires both a completed sync and a file on disk. On failure storeChoice goes on
    // with an unsaved service.
    if (!desktopFile.sync() || !QFileInfo(path).isFile()) {
        qCWarning(veskWidgetsLog) << "Could not write the desktop file" << path;
        failedFiles.append(path);
        return false;
    }
    return true;
}

// Makes id the default for the current type and puts it first among the added associations. The
// result tells whether both files were written; a failure with the first does not stop the second.
// Without a type nothing is touched and the result is true.
bool ZOpenWithDialogPrivate::rememberAssociation(const QString &id)
{
    if (mimeType.isEmpty()) {
        return true;
    }
    bool written = true;

    ZConfig mimeApps(QStringLiteral("mimeapps.list"), ZConfig::NoGlobals, QStandardPaths::GenericConfigLocation);
    ZConfigGroup defaults(&mimeApps, "Default Applications");
    defaults.writeXdgListEntry(mimeType, QStringList{id}, ZConfig::Persistent);
    ZConfigGroup added(&mimeApps, "Added Associations");
    QStringList ids = added.readXdgListEntry(mimeType);
    // Removing before prepending moves an id that is already listed instead of doubling it: with
    // "b" chosen, the list a, b, c becomes b, a, c.
    ids.removeAll(id);
    ids.prepend(id);
    added.writeXdgListEntry(mimeType, ids, ZConfig::Persistent);
    if (!mimeApps.sync()) {
        failedFiles.append(userConfigPath(QStringLiteral("mimeapps.list")));
        written = false;
    }

    ZConfig fileTypes(QStringLiteral("filetypesrc"), ZConfig::NoGlobals, QStandardPaths::GenericConfigLocation);
    ZConfigGroup embed(&fileTypes, "EmbedSettings");
    embed.writeEntry(QLatin1String("embed-") + mimeType, false, ZConfig::Persistent);
    if (!fileTypes.sync()) {
        failedFiles.append(userConfigPath(QStringLiteral("filetypesrc")));
        written = false;
    }

    // A lookup that misses (the file was not written, or the registry does
    // not know the id yet) must not throw away the choice the user made.
    if (const ZService::Ptr service = ZService::serviceByStorageId(id)) {
        chosenService = service;
    }
    return written;
}

// Without shell access the line has no history combo box, so the cast gives null and nothing is
// saved.
void ZOpenWithDialogPrivate::saveHistory()
{
    auto *combo = qobject_cast<ZHistoryComboBox *>(edit->comboBox());
    if (!combo) {
        return;
    }
    // Added before historyItems() is read, so the stored list includes the current text.
    combo->addToHistory(edit->text());
    ZSharedConfig::Ptr state = ZSharedConfig::openStateConfig();
    ZConfigGroup cg(state, s_historyGroup);
    cg.writeEntry("History", combo->historyItems());
    cg.writeEntry("CompletionMode", int(combo->completionMode()));
    if (!state->sync()) {
        failedFiles.append(state->name());
    }
}

// Gathers the paths noted during storeChoice into one message instead of showing one per file.
void ZOpenWithDialogPrivate::reportFailedFiles()
{
    if (failedFiles.isEmpty()) {
        return;
    }
    QString list;
    for (const QString &file : qAsConst(failedFiles)) {
        list += QLatin1Char('\n') + file;
    }
    ZMessageBox::error(q, i18n("Your choice could not be saved, it is used this time only. These files could not be written:%1", list));
}

// The file name is escaped because the label is rich text: angle brackets in a name must show as
// they are. An empty list gets the general sentence, just as several URLs do.
static QString urlsLabel(const QList<QUrl> &urls)
{
    if (urls.count() == 1) {
        return i18n("<qt>Select the program that should be used to open <b>%1</b>. If the program is not listed, enter the name or click the browse button.</qt>",
                    urls.first().fileName().toHtmlEscaped());
    }
    return i18n("Choose the name of the program with which to open the selected files.");
}

ZOpenWithDialog::ZOpenWithDialog(const QList<QUrl> &urls, QWidget *parent)
    : QDialog(parent)
    , d(new ZOpenWithDialogPrivate(this))
{
    setObjectName(QStringLiteral("openwith"));
    setModal(true);
    setWindowTitle(i18n("Open With"));
    d->setMimeTypeFromUrls(urls);
    d->init(urlsLabel(urls), QString());
}

// The empty MIME type makes the other constructor derive the type from the URLs.
ZOpenWithDialog::ZOpenWithDialog(const QList<QUrl> &urls, const QString &text, const QString &value, QWidget *parent)
    : ZOpenWithDialog(urls, QString(), text, value, parent)
{
}

ZOpenWithDialog::ZOpenWithDialog(const QList<QUrl> &urls, const QString &mimeType, const QString &text, const QString &value, QWidget *parent)
    : QDialog(parent)
    , d(new ZOpenWithDialogPrivate(this))
{
    setObjectName(QStringLiteral("openwith"));
    setModal(true);
    setWindowTitle(i18n("Choose Application"));
    QString labelText = text;
    // A text from the caller is used as it stands; a default is made only when it is empty and
    // there are URLs.
    if (labelText.isEmpty() && !urls.isEmpty()) {
        if (urls.count() == 1) {
            // The name is shortened before it is escaped, since a later cut could split an entity.
            const QString fileName = ZStringHandler::csqueeze(urls.first().fileName(), 40);
            labelText = i18n("<qt>Select the program you want to use to open the file<br/>%1</qt>", fileName.toHtmlEscaped());
        } else {
            labelText = i18np("<qt>Select the program you want to use to open the file.</qt>",
                              "<qt>Select the program you want to use to open the %1 files.</qt>",
                              urls.count());
        }
    }
    if (mimeType.isEmpty()) {
        d->setMimeTypeFromUrls(urls);
    } else {
        d->setMimeType(mimeType);
    }
    d->init(labelText, value);
}

ZOpenWithDialog::ZOpenWithDialog(const QString &mimeType, const QString &value, QWidget *parent)
    : QDialog(parent)
    , d(new ZOpenWithDialogPrivate(this))
{
    setObjectName(QStringLiteral("openwith"));
    setModal(true);
    setWindowTitle(i18n("Choose Application for %1", mimeType));
    // The type can come from a server: it goes into rich text as text.
    const QString text = i18n("<qt>Select the program for the file type: <b>%1</b>. If the program is not listed, enter the name or click the browse button.</qt>",
                              mimeType.toHtmlEscaped());
    d->setMimeType(mimeType);
    d->init(text, value);
}

ZOpenWithDialog::ZOpenWithDialog(QWidget *parent)
    : QDialog(parent)
    , d(new ZOpenWithDialogPrivate(this))
{
    setObjectName(QStringLiteral("openwith"));
    setModal(true);
    setWindowTitle(i18n("Choose Application"));
    d->init(i18n("<qt>Select a program. If the program is not listed, enter the name or click the browse button.</qt>"), QString());
}

ZOpenWithDialog::~ZOpenWithDialog()
{
    // The children outlive the private record by a little while QWidget
    // deletes them: nothing they signal then may reach it.
    d->edit->removeEventFilter(this);
    // The lambdas connected in init have the dialog as their context object, so these calls cut
    // them off along with the named slots.
    QObject::disconnect(d->edit, nullptr, this, nullptr);
    QObject::disconnect(d->view, nullptr, this, nullptr);
    QObject::disconnect(d->terminal, nullptr, this, nullptr);
}

// Before the dialog is accepted, or when no terminal is chosen, this is the text of the line.
// After acceptance with the terminal box checked it is the whole terminal command.
QString ZOpenWithDialog::text() const
{
    return d->command.isEmpty() ? d->edit->text() : d->command;
}

// Null until storeChoice has succeeded, and so also after a cancelled dialog.
ZService::Ptr ZOpenWithDialog::service() const
{
    return d->chosenService;
}

// When set, storeChoice writes a desktop file for a new command even if the remember box is
// unchecked or was not created.
void ZOpenWithDialog::setSaveNewApplications(bool b)
{
    d->saveNewApplications = b;
}

void ZOpenWithDialog::hideRunInTerminal()
{
    d->terminal->hide();
    hideNoCloseOnExit();
}

void ZOpenWithDialog::hideNoCloseOnExit()
{
    // storeChoice reads the check mark whether or not the box is visible, so it is cleared before
    // the box is hidden.
    d->noCloseOnExit->setChecked(false);
    d->noCloseOnExit->hide();
    d->terminalGroup->setVisible(d->terminal->isVisible() || d->noCloseOnExit->isVisible());
}

void ZOpenWithDialog::slotSelected(const QString &, const QString &exec)
{
    d->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!exec.isEmpty());
}

void ZOpenWithDialog::slotHighlighted(const QString &entryPath, const QString &)
{
    d->curService = ZService::serviceByDesktopPath(entryPath);
    // Once the user has changed the terminal box, highlighting another entry no longer overrides
    // it.
    if (d->curService && !d->terminalDirty) {
        d->terminal->setChecked(d->curService->terminal());
        d->noCloseOnExit->setChecked(d->curService->terminalOptions().contains(QLatin1String("--noclose")));
        // A setChecked call that changes the terminal box runs slotTerminalToggled, which sets the
        // flag. It is cleared again because this change did not come from the user.
        d->terminalDirty = false;
    }
}

void ZOpenWithDialog::slotTextChanged()
{
    // The service survives a change of text while the view still has a current entry, so typing on
    // towards the same result does not lose it.
    if (!d->view->currentIndex().isValid()) {
        d->curService.reset();
    }
    const QString text = d->edit->text();
    d->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!text.isEmpty() || d->curService);

    auto *proxy = qobject_cast<QSortFilterProxyModel *>(d->view->model());
    proxy->setFilterFixedString(text);

    // Below three characters the tree is folded and the current entry dropped, so storeChoice goes
    // by the typed text. The filter itself still applies.
    if (text.length() < 3) {
        d->view->collapseAll();
        d->view->setCurrentIndex(d->view->rootIndex());
        d->curService.reset();
        return;
    }
    d->view->expandAll();
    // With one top-level row left, the loop follows first children down to a leaf, so a group
    // leads to the first entry inside it. Making that entry current selects it without a trip into
    // the tree.
    if (proxy->rowCount() == 1) {
        QModelIndex index = proxy->index(0, 0);
        while (proxy->hasChildren(index)) {
            index = proxy->index(0, 0, index);
        }
        d->view->setCurrentIndex(index);
    }
}

void ZOpenWithDialog::slotTerminalToggled(bool)
{
    // Reached by setChecked as well as by a click, which is why slotHighlighted resets the flag
    // afterwards.
    d->terminalDirty = true;
    d->noCloseOnExit->setDisabled(!d->terminal->isChecked());
}

void ZOpenWithDialog::accept()
{
    // On failure the dialog stays open, so the user can correct the input.
    if (d->storeChoice()) {
        QDialog::accept();
    }
}

// Lets Down move from the line into the results. Qt sends ShortcutOverride ahead of the key press,
// which leaves time to shift the focus.
bool ZOpenWithDialog::eventFilter(QObject *object, QEvent *event)
{
    if (object == d->edit && event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        const ZComboBox *combo = d->edit->comboBox();
        const ZCompletion::CompletionMode mode = combo ? combo->completionMode() : ZCompletion::CompletionNone;
        // In the popup modes Down is needed to move within the completion list, so it is left
        // alone.
        const bool popup = mode == ZCompletion::CompletionPopup || mode == ZCompletion::CompletionPopupAuto;
        const QAbstractItemModel *model = d->view->model();
        // If the first row has no children, as when the filter leaves nothing, the focus stays in
        // the line.
        if (!popup && model && model->hasChildren(model->index(0, 0))) {
            // Focus moves first, so the key press that follows reaches the view.
            d->view->setFocus(Qt::OtherFocusReason);
            QCoreApplication::sendEvent(d->view, event);
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(object, event);
}
