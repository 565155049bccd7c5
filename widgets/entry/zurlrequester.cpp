/*
 * Lets the user type a location into a line edit or combo box, or pick one in a dialog opened by a
 * button. The location itself lives in the edit widget's text: setUrl(), setPath() and clear() end
 * in setText(), and url() works a URL out of the text each time. The constructors settle which
 * edit widget is used, then init() builds the button, the signals and the completion around it.
 * Modes and filters are kept in the private object and copied to the file dialog, which is created
 * when first needed. What the dialog returns goes through setUrl() and is announced by
 * urlSelected().
 */
#include "zurlrequester.h"
#include "zurlcompletion.h"
#include "zurldragpushbutton_p.h"
#include "zurlrequester_p.h"

#include <zprotocolmanager.h>

#include <zcombobox.h>
#include <zlineedit.h>
#include <zlocalizedstring.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QRegularExpression>

namespace
{
// Built when the library is loaded: "label (patterns)".
const QRegularExpression s_namedFilter(QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));

// QDir counts Qt resource paths such as ":/icons/a.png" as absolute, so a leading colon has to be
// ruled out before asking it.
bool isAbsoluteLocalPath(const QString &path)
{
    return !path.startsWith(QLatin1Char(':')) && !QDir::isRelativePath(path);
}

// Joins the two with a slash where base lacks one: "/home/u" and "a.txt" give "/home/u/a.txt".
// Nothing is normalised, so "../a.txt" gives "/home/u/../a.txt".
QUrl appendToPath(const QUrl &base, const QString &text)
{
    QUrl url = base;
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty()) {
        path = text;
    } else {
        if (!path.endsWith(QLatin1Char('/'))) {
            path += QLatin1Char('/');
        }
        path += text;
    }
    // Decoded mode takes the text literally, so a "#", "?" or "%" in a typed name stays part of
    // the path.
    url.setPath(path, QUrl::DecodedMode);
    return url;
}
}

ZUrlRequesterPrivate::ZUrlRequesterPrivate(ZUrlRequester *q)
    : q(q)
{
}

ZUrlRequesterPrivate::~ZUrlRequesterPrivate()
{
    delete completion;
    // The dialog's parent is the surrounding window, not the requester, so it would otherwise live
    // on after the requester is gone.
    delete fileDialog.data();
}

QWidget *ZUrlRequesterPrivate::editWidget() const
{
    return comboWidget ? static_cast<QWidget *>(comboWidget) : static_cast<QWidget *>(lineEditWidget);
}

QStringList ZUrlRequesterPrivate::dialogNameFilters(const QStringList &filters)
{
    QStringList converted;
    converted.reserve(filters.size());
    for (const QString &filter : filters) {
        if (s_namedFilter.match(filter).hasMatch()) {
            converted.append(filter);
        } else {
            converted.append(filter + QLatin1String(" (") + filter + QLatin1Char(')'));
        }
    }
    return converted;
}

// Splits lines of the form "patterns|label" and turns each around: "*.cpp *.h|Sources" becomes
// "Sources (*.cpp *.h)". A line without a bar is kept as it is, and empty lines are dropped.
QStringList ZUrlRequesterPrivate::nameFiltersFromFilter(const QString &filter)
{
    QStringList filters;
    const QStringList lines = filter.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const int bar = line.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            filters.append(line.mid(bar + 1).trimmed() + QLatin1String(" (") + line.left(bar).trimmed() + QLatin1Char(')'));
        } else {
            filters.append(line);
        }
    }
    return filters;
}

// The reverse of nameFiltersFromFilter(): "Sources (*.cpp *.h)" becomes "*.cpp *.h|Sources". The
// pattern group cannot contain parentheses, so only the last pair counts and "Text (old) (*.txt)"
// keeps "Text (old)" as its label.
QString ZUrlRequesterPrivate::filterFromNameFilters(const QStringList &filters)
{
    QStringList lines;
    for (const QString &filter : filters) {
        const QRegularExpressionMatch match = s_namedFilter.match(filter);
        if (match.hasMatch()) {
            lines.append(match.captured(2).trimmed() + QLatin1Char('|') + match.captured(1).trimmed());
        } else {
            lines.append(filter);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Runs once per requester, after the constructor has decided on comboWidget or lineEditWidget.
// With neither set it creates a line edit, so from here on exactly one of the two exists, which
// the other methods rely on when they test only comboWidget.
void ZUrlRequesterPrivate::init()
{
    if (!comboWidget && !lineEditWidget) {
        lineEditWidget = new ZLineEdit(q);
        lineEditWidget->setClearButtonEnabled(true);
    }
    QWidget *edit = editWidget();

    auto *layout = new QHBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit);

    button = new ZUrlDragPushButton(q);
    button->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    const int side = qMax(button->sizeHint().height(), edit->sizeHint().height());
    button->setFixedSize(side, side);
    button->setToolTip(i18n("Open file dialog"));
    layout->addWidget(button);
    // A press comes before any drag, so refreshing the URL here makes the drag carry what the
    // field holds at that moment.
    QObject::connect(button, &QPushButton::pressed, q, [this] {
        updateDragUrl();
    });
    QObject::connect(button, &QPushButton::clicked, q, [this] {
        openDialog();
    });

    edit->installEventFilter(q);
    q->setFocusProxy(edit);
    q->setFocusPolicy(Qt::StrongFocus);

    if (comboWidget) {
        QObject::connect(comboWidget, &QComboBox::currentTextChanged, q, &ZUrlRequester::textChanged);
        QObject::connect(comboWidget, &QComboBox::editTextChanged, q, &ZUrlRequester::textEdited);
        QObject::connect(comboWidget, QOverload<>::of(&ZComboBox::returnPressed), q, QOverload<>::of(&ZUrlRequester::returnPressed));
        QObject::connect(comboWidget, QOverload<const QString &>::of(&ZComboBox::returnPressed), q,
                         QOverload<const QString &>::of(&ZUrlRequester::returnPressed));
    } else {
        QObject::connect(lineEditWidget, &QLineEdit::textChanged, q, &ZUrlRequester::textChanged);
        QObject::connect(lineEditWidget, &QLineEdit::textEdited, q, &ZUrlRequester::textEdited);
        QObject::connect(lineEditWidget, &QLineEdit::returnPressed, q, QOverload<>::of(&ZUrlRequester::returnPressed));
        QObject::connect(lineEditWidget, &ZLineEdit::returnKeyPressed, q, QOverload<const QString &>::of(&ZUrlRequester::returnPressed));
    }

    // The standard Open keys open the dialog while the field has focus.
    auto *openAction = new QAction(q);
    openAction->setShortcut(QKeySequence::Open);
    openAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(openAction, &QAction::triggered, q, [this] {
        openDialog();
    });
    q->addAction(openAction);

    startDir = QUrl::fromLocalFile(QDir::currentPath());
    // While this is false, accepting a local file in the dialog moves startDir along; see
    // dialogAccepted().
    startDirSetByUser = false;
    completion = new ZUrlCompletion(ZUrlCompletion::FileCompletion);
    completion->setDir(startDir);
    // Signal handling is switched on because matches from slow folders arrive after
    // makeCompletion() has returned.
    if (comboWidget) {
        comboWidget->setCompletionObject(completion, true);
    } else {
        lineEditWidget->setCompletionObject(completion, true);
    }
}

void ZUrlRequesterPrivate::updateDragUrl()
{
    QUrl url = q->url();
    if (url.isRelative()) {
        // The trailing slash matters: resolved() replaces whatever follows the last slash of the
        // base, so without it the current folder's own name would be lost. An empty URL is
        // relative too and resolves to the current folder.
        url = QUrl::fromLocalFile(QDir::currentPath() + QLatin1Char('/')).resolved(url);
    }
    button->setURL(url);
}

// Directory is tested first and wins over the file flags; files are then merely shown as well if
// File or Files is also set. Without Directory, ExistingOnly decides between picking existing
// files and accepting a name that does not exist yet.
void ZUrlRequesterPrivate::applyFileMode(QFileDialog *dialog) const
{
    if (dialogMode & ZFile::Directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, !(dialogMode & (ZFile::File | ZFile::Files)));
    } else {
        if ((dialogMode & ZFile::Files) && (dialogMode & ZFile::ExistingOnly)) {
            dialog->setFileMode(QFileDialog::ExistingFiles);
        } else if ((dialogMode & ZFile::File) && (dialogMode & ZFile::ExistingOnly)) {
            dialog->setFileMode(QFileDialog::ExistingFile);
        } else {
            dialog->setFileMode(QFileDialog::AnyFile);
        }
        dialog->setOption(QFileDialog::ShowDirsOnly, false);
    }
    dialog->setAcceptMode(dialogAcceptMode);
}

// Takes one of four ways: raise a dialog already visible, run the static folder picker, show the
// configured dialog, or first ask by menu whether a file or a folder is wanted.
void ZUrlRequesterPrivate::openDialog()
{
    if (fileDialog && fileDialog->isVisible()) {
        fileDialog->raise();
        fileDialog->activateWindow();
        return;
    }
    const bool folderOnly = (dialogMode & ZFile::Directory) && !(dialogMode & ZFile::File);
    const bool dialogAsksFolder = fileDialog && fileDialog->fileMode() == QFileDialog::Directory && fileDialog->testOption(QFileDialog::ShowDirsOnly);
    // Once the menu has been answered this shortcut is skipped, so a choice of "Directory" keeps
    // using the requester's own dialog.
    if (!fileOrFolderChosen && (folderOnly || dialogAsksFolder)) {
        const QUrl current = q->url();
        const QUrl start = !current.isEmpty() && !current.isRelative() ? current : startDir;
        // An empty scheme list places no restriction on the picker.
        const QStringList schemes = (dialogMode & ZFile::LocalOnly) ? QStringList{QStringLiteral("file")} : QStringList();
        const QUrl chosen = QFileDialog::getExistingDirectoryUrl(q, QString(), start, QFileDialog::ShowDirsOnly, schemes);
        if (chosen.isValid()) {
            q->setUrl(chosen);
            Q_EMIT q->urlSelected(q->url());
        }
        return;
    }
    // Emitted before the dialog is shown, so receivers can still adjust it through fileDialog().
    // The folder picker above returns without this signal.
    Q_EMIT q->openFileDialog(q);
    const bool both = (dialogMode & ZFile::File) && (dialogMode & ZFile::Directory);
    if (!both && !fileOrFolderChosen) {
        showDialog();
        return;
    }
    auto *menu = new QMenu(q);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *fileAction = menu->addAction(QIcon::fromTheme(QStringLiteral("document-new")), i18n("File"));
    QAction *folderAction = menu->addAction(QIcon::fromTheme(QStringLiteral("folder-new")), i18n("Directory"));
    QObject::connect(fileAction, &QAction::triggered, q, [this] {
        // The mode must be set before fileDialog() is called, because that compares it with the
        // existing dialog and replaces one of the wrong kind.
        dialogMode = ZFile::File;
        applyFileMode(q->fileDialog());
        fileOrFolderChosen = true;
        showDialog();
    });
    QObject::connect(folderAction, &QAction::triggered, q, [this] {
        dialogMode = ZFile::Directory;
        applyFileMode(q->fileDialog());
        fileOrFolderChosen = true;
        showDialog();
    });
    // popup() returns at once; the actions above run later, and the menu deletes itself when it
    // closes.
    menu->popup(q->mapToGlobal(QPoint(q->width(), q->height())));
}

// Starts at the field's URL, or at startDir when the field gives no absolute one. For a protocol
// that cannot be listed, the dialog's location is left alone. The result arrives through the
// accepted signal in both the modal and the non-modal case.
void ZUrlRequesterPrivate::showDialog()
{
    QFileDialog *dialog = q->fileDialog();
    const QUrl current = q->url();
    if (current.isEmpty() || current.isRelative()) {
        dialog->setDirectoryUrl(startDir);
    } else if (ZProtocolManager::supportsListing(current)) {
        dialog->selectUrl(current);
    }
    dialog->setAcceptMode(dialogAcceptMode);
    // setFileDialogModality() only stores its value, so an existing dialog picks it up here,
    // before it is shown.
    if (dialog->windowModality() != fileDialogModality) {
        dialog->setWindowModality(fileDialogModality);
    }
    if (fileDialogModality == Qt::NonModal) {
        dialog->show();
    } else {
        dialog->exec();
    }
}

void ZUrlRequesterPrivate::dialogAccepted()
{
    if (!fileDialog) {
        return;
    }
    // A dialog accepted with nothing selected leaves the field as it was.
    const QList<QUrl> selected = fileDialog->selectedUrls();
    if (selected.isEmpty() || !selected.first().isValid()) {
        return;
    }
    const QUrl url = selected.first();
    q->setUrl(url);
    Q_EMIT q->urlSelected(q->url());
    // Unless setStartDir() has fixed it, the start folder follows the user: choosing
    // "/home/u/a.txt" makes it "/home/u/". The completion gets the same folder, so that relative
    // text is completed where url() will resolve it.
    if (url.isLocalFile() && !startDirSetByUser) {
        startDir = url.adjusted(QUrl::RemoveFilename);
        completion->setDir(startDir);
    }
}

ZUrlRequester::ZUrlRequester(QWidget *editWidget, QWidget *parent)
    : QWidget(parent)
    , d(new ZUrlRequesterPrivate(this))
{
    if (editWidget) {
        // The requester takes over the widget passed in, whatever its parent was. With null or an
        // unusable widget, both pointers stay null and init() creates a line edit.
        editWidget->setParent(this);
        d->comboWidget = qobject_cast<ZComboBox *>(editWidget);
        if (!d->comboWidget) {
            d->lineEditWidget = qobject_cast<ZLineEdit *>(editWidget);
            if (d->lineEditWidget) {
                d->lineEditWidget->setClearButtonEnabled(true);
            } else {
                // Neither kind: it cannot hold the text, so it goes.
                editWidget->deleteLater();
            }
        }
    }
    d->init();
}

ZUrlRequester::ZUrlRequester(QWidget *parent)
    : QWidget(parent)
    , d(new ZUrlRequesterPrivate(this))
{
    d->init();
}

ZUrlRequester::ZUrlRequester(const QUrl &url, QWidget *parent)
    : ZUrlRequester(parent)
{
    setUrl(url);
}

ZUrlRequester::~ZUrlRequester()
{
    // The edit widget is a child and is deleted later, by QWidget's destructor, when the private
    // data that eventFilter() reads is already gone.
    if (QWidget *edit = d->editWidget()) {
        edit->removeEventFilter(this);
    }
}

// Expands "~" and "$NAME" first, since only then can an absolute local path be recognised. Other
// text is parsed as a URL, and if it has no scheme it is placed under startDir: with "/home/u",
// "docs/a.txt" gives "/home/u/docs/a.txt". An empty field gives an empty URL, not startDir.
QUrl ZUrlRequester::url() const
{
    QString text = this->text();
    // Asks the widget rather than d->completion, so the expansion follows whichever completion is
    // installed; if that is no ZUrlCompletion, the text is used unexpanded.
    if (auto *completion = qobject_cast<ZUrlCompletion *>(d->comboWidget ? d->comboWidget->completionObject()
                                                                          : d->lineEditWidget->completionObject(false))) {
        text = completion->replacedPath(text);
    }
    if (isAbsoluteLocalPath(text)) {
        return QUrl::fromLocalFile(text);
    }
    const QUrl url(text, QUrl::TolerantMode);
    if (url.isRelative() && !this->text().isEmpty()) {
        return appendToPath(d->startDir, text);
    }
    return url;
}

QUrl ZUrlRequester::startDir() const
{
    return d->startDir;
}

QString ZUrlRequester::text() const
{
    return d->comboWidget ? d->comboWidget->currentText() : d->lineEditWidget->text();
}

void ZUrlRequester::setMode(ZFile::Modes mode)
{
    d->dialogMode = mode;
    const bool folderOnly = (mode & ZFile::Directory) && !(mode & ZFile::File);
    // Folders are completed alone only when File is absent; otherwise files are offered too.
    d->completion->setMode(folderOnly ? ZUrlCompletion::DirectoryCompletion : ZUrlCompletion::FileCompletion);
    if (d->fileDialog) {
        d->applyFileMode(d->fileDialog);
    }
}

ZFile::Modes ZUrlRequester::mode() const
{
    return d->dialogMode;
}

void ZUrlRequester::setAcceptMode(QFileDialog::AcceptMode mode)
{
    d->dialogAcceptMode = mode;
    if (d->fileDialog) {
        d->applyFileMode(d->fileDialog);
    }
}

QFileDialog::AcceptMode ZUrlRequester::acceptMode() const
{
    return d->dialogAcceptMode;
}

void ZUrlRequester::setFilter(const QString &filter)
{
    // The list is stored as given and converted only for the dialog, so nameFilters() does not
    // return the doubled "*.txt (*.txt)" form.
    d->nameFilters = ZUrlRequesterPrivate::nameFiltersFromFilter(filter);
    if (d->fileDialog) {
        d->fileDialog->setNameFilters(ZUrlRequesterPrivate::dialogNameFilters(d->nameFilters));
    }
}

QString ZUrlRequester::filter() const
{
    return ZUrlRequesterPrivate::filterFromNameFilters(d->nameFilters);
}

void ZUrlRequester::setNameFilters(const QStringList &filters)
{
    if (filters == d->nameFilters) {
        return;
    }
    d->nameFilters = filters;
    if (d->fileDialog) {
        d->fileDialog->setNameFilters(ZUrlRequesterPrivate::dialogNameFilters(d->nameFilters));
    }
}

void ZUrlRequester::setNameFilter(const QString &filter)
{
    // Splitting an empty string would yield a list with one empty filter, so this case clears the
    // list instead.
    if (filter.isEmpty()) {
        setNameFilters(QStringList());
    } else if (filter.contains(QLatin1String(";;"))) {
        setNameFilters(filter.split(QStringLiteral(";;")));
    } else {
        setNameFilters(filter.split(QLatin1Char('\n')));
    }
}

QStringList ZUrlRequester::nameFilters() const
{
    return d->nameFilters;
}

void ZUrlRequester::setMimeTypeFilters(const QStringList &mimeTypes)
{
    d->mimeTypeFilters = mimeTypes;
    if (d->fileDialog) {
        d->fileDialog->setMimeTypeFilters(mimeTypes);
    }
    d->completion->setMimeTypeFilters(mimeTypes);
}

QStringList ZUrlRequester::mimeTypeFilters() const
{
    return d->mimeTypeFilters;
}

// Creates the dialog on first use and replaces it when its kind no longer fits the mode. Pointers
// kept from an earlier call may therefore dangle; ask again instead of storing one.
QFileDialog *ZUrlRequester::fileDialog() const
{
    if (d->fileDialog) {
        const bool folderMode = d->fileDialog->fileMode() == QFileDialog::Directory;
        // setMode() adjusts an existing dialog in place, so a mismatch comes from the
        // file-or-folder menu, which sets dialogMode directly, or from a caller changing the
        // dialog's own file mode.
        if (folderMode != bool(d->dialogMode & ZFile::Directory)) {
            delete d->fileDialog.data();
        }
    }
    if (!d->fileDialog) {
        auto *dialog = new QFileDialog(window(), windowTitle());
        // MIME type filters take precedence; name filters reach a new dialog only when there are
        // none.
        if (!d->mimeTypeFilters.isEmpty()) {
            dialog->setMimeTypeFilters(d->mimeTypeFilters);
        } else {
            dialog->setNameFilters(ZUrlRequesterPrivate::dialogNameFilters(d->nameFilters));
        }
        d->applyFileMode(dialog);
        dialog->setWindowModality(d->fileDialogModality);
        connect(dialog, &QDialog::accepted, this, [this] {
            d->dialogAccepted();
        });
        d->fileDialog = dialog;
    }
    return d->fileDialog;
}

ZLineEdit *ZUrlRequester::lineEdit() const
{
    return d->lineEditWidget;
}

ZComboBox *ZUrlRequester::comboBox() const
{
    return d->comboWidget;
}

QPushButton *ZUrlRequester::button() const
{
    return d->button;
}

ZUrlCompletion *ZUrlRequester::completionObject() const
{
    return d->completion;
}

void ZUrlRequester::setPlaceholderText(const QString &text)
{
    if (d->lineEditWidget) {
        d->lineEditWidget->setPlaceholderText(text);
    }
}

QString ZUrlRequester::placeholderText() const
{
    return d->lineEditWidget ? d->lineEditWidget->placeholderText() : QString();
}

void ZUrlRequester::setClickMessage(const QString &text)
{
    setPlaceholderText(text);
}

QString ZUrlRequester::clickMessage() const
{
    return placeholderText();
}

void ZUrlRequester::setFileDialogModality(Qt::WindowModality modality)
{
    d->fileDialogModality = modality;
}

Qt::WindowModality ZUrlRequester::fileDialogModality() const
{
    return d->fileDialogModality;
}

const ZEditListWidget::CustomEditor &ZUrlRequester::customEditor()
{
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    QLineEdit *edit = d->lineEditWidget;
    // A combo box that is not editable has no line edit, so the pointer handed on may be null. The
    // returned reference belongs to this requester and lives no longer than it does.
    if (!edit && d->comboWidget) {
        edit = qobject_cast<ZLineEdit *>(d->comboWidget->lineEdit());
    }
    d->customEditorInfo.setRepresentationWidget(this);
    d->customEditorInfo.setLineEdit(edit);
    return d->customEditorInfo;
}

void ZUrlRequester::setUrl(const QUrl &url)
{
    // Local files appear as plain paths. For other URLs toDisplayString() leaves out a password,
    // so none shows in the field.
    setText(url.isLocalFile() ? url.toLocalFile() : url.toDisplayString(QUrl::PreferLocalFile));
}

void ZUrlRequester::setStartDir(const QUrl &startDir)
{
    d->startDir = startDir;
    // From now on files accepted in the dialog no longer move the start folder.
    d->startDirSetByUser = true;
    d->completion->setDir(startDir);
}

void ZUrlRequester::setPath(const QString &path)
{
    setText(path);
}

void ZUrlRequester::setText(const QString &text)
{
    if (!d->comboWidget) {
        d->lineEditWidget->setText(text);
        return;
    }
    if (d->comboWidget->isEditable()) {
        d->comboWidget->setEditText(text);
        return;
    }
    // A combo box that is not editable can only show one of its entries, so missing text is
    // appended and then selected. clear() takes this way too and may add an empty entry.
    int index = d->comboWidget->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        d->comboWidget->addItem(text);
        index = d->comboWidget->count() - 1;
    }
    d->comboWidget->setCurrentIndex(index);
}

void ZUrlRequester::clear()
{
    setText(QString());
}

bool ZUrlRequester::eventFilter(QObject *watched, QEvent *event)
{
    // As the edit widget is the focus proxy, focus events go to it and not to the requester; they
    // are passed on here so that the requester's own focus handlers run. The edit widget still
    // receives the event afterwards.
    if (watched == d->editWidget() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        QApplication::sendEvent(this, event);
    }
    return QWidget::eventFilter(watched, event);
}

void ZUrlRequester::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowTitleChange && d->fileDialog) {
        d->fileDialog->setWindowTitle(window()->windowTitle());
    }
    QWidget::changeEvent(event);
}

// The combo box is built before the requester itself exists, so it starts out under parent; the
// base constructor then makes it a child of the requester.
ZUrlComboRequester::ZUrlComboRequester(QWidget *parent)
    : ZUrlRequester(new ZComboBox(false, parent), parent)
{
}
