/*
 * Asks the user what to do when a copy or move meets an existing destination, and reports the
 * choice as the dialog's result code through done(). The constructor builds only the widgets that
 * the options call for, so the slots test most of those pointers before use. When overwriting is
 * offered it also lays out source and destination side by side, compares local files by sampling
 * their contents, and queues resizePanels(), which fixes the panel sizes and then starts one
 * preview job per side. The name edit drives which buttons are enabled, and the "Apply to All" box
 * turns single answers into answers for the rest of the job.
 */
#include "renamedialog.h"
#include "renamedialog_p.h"

#include "previewjob.h"
#include "udsentry.h"
#include "zfileitemlist.h"
#include "veskwidgetsdebug.h"
#include "zfileutils.h"
#include "zlocalizedstring.h"
#include "zmessagebox.h"
#include "zsqueezedtextlabel.h"
#include "zstandardguiitem.h"
#include "zstringhandler.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using namespace Vesk;

namespace
{
// Bytes read per sample. compareFiles() takes at most three samples, so files up to 3 * 4096 =
// 12288 bytes are covered completely.
constexpr int compareBlockSize = 4096;

// A descriptor that closes itself; opened without blocking so that a FIFO
// slipped in after the caller's check cannot stall the GUI.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path)
        : m_path(path)
    {
        // A failed open leaves -1 in m_fd and is not reported here; isRegularFile() then returns
        // false, so callers must ask it before reading. O_CLOEXEC keeps the descriptor out of
        // programs started meanwhile.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~ReadOnlyFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would hold the same descriptor number, and the second destructor would close it
    // again, perhaps after it had been reused for another file.
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // Asks the open descriptor rather than the path, so the file that is checked is the very one
    // that readBlock() reads, even if the path is replaced in between. On false, size is left
    // untouched.
    bool isRegularFile(qint64 *size) const
    {
        struct stat buf;
        if (m_fd < 0 || ::fstat(m_fd, &buf) != 0 || !S_ISREG(buf.st_mode)) {
            return false;
        }
        *size = buf.st_size;
        return true;
    }
    // Fills the buffer with up to compareBlockSize bytes from offset. Reaching the end of the file
    // early still counts as success and leaves the rest of the buffer as it was, so the caller
    // must start with equal contents in the buffers it compares.
    bool readBlock(qint64 offset, char *buffer) const
    {
        qint64 done = 0;
        while (done < compareBlockSize) {
            // pread may return fewer bytes than asked for, so the loop goes on behind what has
            // arrived. It takes an explicit position and does not move a file offset, so blocks
            // can be read in whatever order is wanted.
            const ssize_t got = ::pread(m_fd, buffer + done, size_t(compareBlockSize - done), off_t(offset + done));
            if (got < 0) {
                // A signal interrupted the call before data arrived; this is no read error, and
                // the same range is asked for again.
                if (errno == EINTR) {
                    continue;
                }
                qCWarning(veskWidgetsLog) << "Could not read file for comparison:" << m_path;
                return false;
            }
            if (got == 0) {
                break;
            }
            done += got;
        }
        return true;
    }
    QString path() const
    {
        return m_path;
    }

private:
    QString m_path;
    int m_fd = -1;
};

bool isRegularLocalFile(const QUrl &url)
{
    // The URL test comes first, so a remote URL never reaches the file system. QFileInfo follows
    // symbolic links, so a link to a regular file passes too.
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile();
}

// Plain text is the default so that a file name or date containing characters such as "<b>" is
// shown literally. Only the difference labels, whose markup is written in this code, ask for rich
// text.
QLabel *comparisonLabel(const QString &text, QWidget *parent, Qt::TextFormat format = Qt::PlainText)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(format);
    label->setAlignment(Qt::AlignHCenter);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    QLabel *label = comparisonLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

ZSqueezedTextLabel *urlLabel(const QUrl &url, QWidget *parent)
{
    auto *label = new ZSqueezedTextLabel(url.toDisplayString(QUrl::PreferLocalFile), parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

// Describes one side of the conflict. A local file is given by its URL alone with unknown mode,
// and the passed size and times are ignored; for other URLs those values are all there is, so they
// are packed into an entry.
ZFileItem itemFor(const QUrl &url, Vesk::filesize_t size, const QDateTime &ctime, const QDateTime &mtime)
{
    if (url.isLocalFile()) {
        return ZFileItem(url, QString(), mode_t(-1));
    }
    UDSEntry entry;
    entry.fastInsert(UDSEntry::UDS_NAME, url.fileName(QUrl::FullyDecoded));
    // Unknown values are left out instead of being stored as zero. The constructor later asks the
    // entry with contains(), and an absent field gives an empty label rather than a wrong date or
    // size.
    if (mtime.isValid()) {
        entry.fastInsert(UDSEntry::UDS_MODIFICATION_TIME, mtime.toSecsSinceEpoch());
    }
    if (ctime.isValid()) {
        entry.fastInsert(UDSEntry::UDS_CREATION_TIME, ctime.toSecsSinceEpoch());
    }
    // The all-ones value of the size type marks an unknown size; a size of 0 is a real one and is
    // stored.
    if (size != Vesk::filesize_t(-1)) {
        entry.fastInsert(UDSEntry::UDS_SIZE, static_cast<long long>(size));
    }
    return ZFileItem(entry, url);
}

// Wraps the label in a container with a stretch below it, so the picture stays at the top when the
// area is taller. resizePanels() reads the size hint of this container, which is what widget()
// returns.
QScrollArea *pictureArea(QLabel *label, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *container = new QWidget(area);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label);
    layout->addStretch();
    area->setWidget(container);
    return area;
}

bool isDotName(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}
}

// Compares two files by size and then by up to three blocks: start, middle and end. The cost is
// therefore the same for a huge file as for a small one, at the price of the weaker answer
// SeemIdentical. A file that can't be opened, isn't regular or fails while being read gives
// Different, so doubt is never reported as equality.
RenameDialogCompare::Result RenameDialogCompare::compareFiles(const QString &first, const QString &second)
{
    const ReadOnlyFile a(first);
    const ReadOnlyFile b(second);
    qint64 sizeA = 0;
    qint64 sizeB = 0;
    const bool regularA = a.isRegularFile(&sizeA);
    const bool regularB = b.isRegularFile(&sizeB);
    if (!regularA || !regularB) {
        // Only one path is logged: the second if the first was fine, otherwise the first, even
        // when both failed.
        qCWarning(veskWidgetsLog) << "Could not open file for comparison:" << (regularA ? second : first);
        return Different;
    }
    if (sizeA != sizeB) {
        return Different;
    }
    const qint64 size = sizeA;

    char bufferA[compareBlockSize];
    char bufferB[compareBlockSize];
    // For files shorter than one block readBlock() leaves the tail of the buffer alone, while
    // memcmp looks at the whole block. Zeroing both buffers makes those tails equal; two empty
    // files thus compare as identical.
    std::memset(bufferA, 0, sizeof bufferA);
    std::memset(bufferB, 0, sizeof bufferB);
    auto blocksEqual = [&](qint64 offset) {
        if (!a.readBlock(offset, bufferA) || !b.readBlock(offset, bufferB)) {
            return false;
        }
        return std::memcmp(bufferA, bufferB, compareBlockSize) == 0;
    };

    bool equal = blocksEqual(0);
    if (equal && size > 2 * compareBlockSize) {
        // Up to two blocks, the first and last samples already cover the file, so the middle is
        // read only beyond that. It is centred: for 12288 bytes it starts at 6144 - 2048 = 4096,
        // exactly where the first block ends.
        equal = blocksEqual(size / 2 - compareBlockSize / 2);
    }
    if (equal && size > compareBlockSize) {
        // The last block ends at the end of the file and may overlap earlier ones: for 5000 bytes
        // it starts at 904. The size test keeps the offset from becoming negative.
        equal = blocksEqual(size - compareBlockSize);
    }
    if (!equal) {
        return Different;
    }
    // At 12288 bytes the samples cover 0-4095, 4096-8191 and 8192-12287, so equality is proven. At
    // 12289 the last one starts at 8193 and byte 8192 is never looked at, hence only
    // SeemIdentical.
    return size <= 3 * compareBlockSize ? Identical : SeemIdentical;
}

QString RenameDialogPrivate::destName() const
{
    return Vesk::decodeFileName(destUrl.fileName(QUrl::FullyDecoded));
}

// Puts the name into the edit and selects the part before the extension, so that typing replaces
// the base name and keeps the type. Once the edit is connected, the change of text also runs
// enableRenameButton().
void RenameDialogPrivate::setName(const QString &name)
{
    nameEdit->setText(name);
    const QString suffix = QMimeDatabase().suffixForFileName(name);
    if (!suffix.isEmpty() && name.size() > suffix.size()) {
        // The suffix comes without its dot, hence the extra 1. For "photo.tar.gz" the length is 12
        // and the suffix "tar.gz" has 6, so 12 - 6 - 1 = 5 characters, "photo", are selected.
        nameEdit->setSelection(0, name.size() - suffix.size() - 1);
    } else {
        nameEdit->selectAll();
    }
}

RenameDialog::RenameDialog(QWidget *parent,
                           const QString &title,
                           const QUrl &src,
                           const QUrl &dest,
                           Vesk::RenameDialog_Options options,
                           Vesk::filesize_t sizeSrc,
                           Vesk::filesize_t sizeDest,
                           const QDateTime &ctimeSrc,
                           const QDateTime &ctimeDest,
                           const QDateTime &mtimeSrc,
                           const QDateTime &mtimeDest)
    : QDialog(parent)
    , d(new RenameDialogPrivate)
{
    setObjectName(QStringLiteral("Vesk::RenameDialog"));
    d->srcUrl = src;
    d->destUrl = dest;
    const bool folderConflict = options & RenameDialog_FolderConflict;
    const bool multiple = options & RenameDialog_MultipleItems;

    setWindowTitle(title);

    d->cancelButton = new QPushButton(this);
    ZGuiItem::assign(d->cancelButton, ZStandardGuiItem::cancel());
    connect(d->cancelButton, &QPushButton::clicked, this, &RenameDialog::cancelPressed);

    // The box exists only when more items may follow. The slots therefore test the pointer before
    // asking whether it is checked, and a missing box counts as unchecked.
    if (multiple) {
        d->applyAllCheckBox = new QCheckBox(i18n("Appl&y to All"), this);
        d->applyAllCheckBox->setToolTip(folderConflict
                                            ? i18n("When this is checked the button pressed will be applied to all subsequent folder conflicts for the "
                                                   "remainder of the current job.\nUnless you press Skip you will still be prompted in case of a "
                                                   "conflict with an existing file in the directory.")
                                            : i18n("When this is checked the button pressed will be applied to all subsequent conflicts for the "
                                                   "remainder of the current job."));
        connect(d->applyAllCheckBox, &QCheckBox::clicked, this, &RenameDialog::applyAllPressed);
    }

    if (!(options & RenameDialog_NoRename)) {
        d->renameButton = new QPushButton(i18n("&Rename"), this);
        // The edit starts with the existing destination name, which would not resolve the
        // conflict. enableRenameButton() enables the button once a different name is entered, and
        // applyAllPressed() when the box is checked.
        d->renameButton->setEnabled(false);
        connect(d->renameButton, &QPushButton::clicked, this, &RenameDialog::renamePressed);

        d->suggestNameButton = new QPushButton(i18n("Suggest New &Name"), this);
        connect(d->suggestNameButton, &QPushButton::clicked, this, &RenameDialog::suggestNewNamePressed);
    }

    if ((options & RenameDialog_OfferSkip) && multiple) {
        d->skipButton = new QPushButton(i18n("&Skip"), this);
        d->skipButton->setToolTip(folderConflict ? i18n("Do not copy or move this folder, skip to the next item instead")
                                                 : i18n("Do not copy or move this file, skip to the next item instead"));
        connect(d->skipButton, &QPushButton::clicked, this, &RenameDialog::skipPressed);
    }

    if (options & RenameDialog_OfferOverwrite) {
        d->overwriteButton = new QToolButton(this);
        const ZGuiItem overwrite = ZStandardGuiItem::overwrite();
        d->overwriteButton->setText(overwrite.text());
        d->overwriteButton->setIcon(overwrite.icon());
        d->overwriteButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(d->overwriteButton, &QToolButton::clicked, this, &RenameDialog::overwritePressed);

        // For folders the button keeps its slot and its answer, but the wording changes: existing
        // contents are merged with, not replaced, so the usual overwrite text and icon would
        // mislead.
        if (folderConflict) {
            d->overwriteButton->setText(i18nc("Write files into an existing folder", "&Write Into"));
            d->overwriteButton->setIcon(QIcon());
            d->overwriteButton->setToolTip(
                i18n("Files and folders will be copied into the existing directory, alongside its existing contents.\nYou will be prompted again "
                     "in case of a conflict with an existing file in the directory."));
        } else if (multiple && mtimeSrc.isValid() && mtimeDest.isValid()) {
            // Offered only for files among several items and with both times known, because the
            // choice rests on comparing modification times.
            d->overwriteWhenOlderAction = new QAction(QIcon::fromTheme(overwrite.iconName()),
                                                      i18nc("Overwrite files into an existing folder when files are older", "&Overwrite older files"),
                                                      this);
            // Stays disabled until "Apply to All" is checked; overwriteWhenOlderPressed() gives no
            // answer without it.
            d->overwriteWhenOlderAction->setEnabled(false);
            d->overwriteWhenOlderAction->setToolTip(
                i18n("Destination files which have older modification times will be overwritten by the source, skipped otherwise."));
            connect(d->overwriteWhenOlderAction, &QAction::triggered, this, &RenameDialog::overwriteWhenOlderPressed);
            auto *menu = new QMenu(d->overwriteButton);
            menu->addAction(d->overwriteWhenOlderAction);
            d->overwriteButton->setMenu(menu);
            d->overwriteButton->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }

    if (options & RenameDialog_OfferResume) {
        d->resumeButton = new QPushButton(i18n("&Resume"), this);
        connect(d->resumeButton, &QPushButton::clicked, this, &RenameDialog::resumePressed);
    }

    auto *mainLayout = new QVBoxLayout(this);
    // In a vertical layout a strut sets the least width, so the dialog is at least 400 pixels wide
    // inside its margins even with short texts.
    mainLayout->addStrut(400);

    bool comparisonBuilt = false;
    // Tested before the overwrite offer: when source and destination are the same item a
    // side-by-side comparison would say nothing, so only a request for a new name is shown, even
    // if overwriting is offered as well.
    if (options & RenameDialog_OverwriteItself) {
        auto *label = new QLabel(i18n("This action would overwrite '%1' with itself.\nPlease enter a new file name:",
                                      ZStringHandler::csqueeze(src.toDisplayString(QUrl::PreferLocalFile), 100)),
                                 this);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("message"));
        mainLayout->addWidget(label);
        if (d->renameButton) {
            d->renameButton->setText(i18n("C&ontinue"));
        }
    } else if (options & RenameDialog_OfferOverwrite) {
        auto *grid = new QGridLayout;
        mainLayout->addLayout(grid);
        comparisonBuilt = true;

        // These items serve twice: their entries supply the dates and sizes below, and
        // startPreviews() later hands them to the preview jobs.
        d->srcItem = itemFor(src, sizeSrc, ctimeSrc, mtimeSrc);
        d->destItem = itemFor(dest, sizeDest, ctimeDest, mtimeDest);

        auto pictureLabel = [this] {
            auto *label = new QLabel(this);
            label->setMinimumHeight(128);
            label->setAlignment(Qt::AlignCenter);
            return label;
        };
        d->srcPreviewLabel = pictureLabel();
        d->srcPreviewLabel->setObjectName(QStringLiteral("srcPreview"));
        d->destPreviewLabel = pictureLabel();
        d->destPreviewLabel->setObjectName(QStringLiteral("destPreview"));
        QLabel *arrow = pictureLabel();
        d->srcScrollArea = pictureArea(d->srcPreviewLabel, this);
        d->destScrollArea = pictureArea(d->destPreviewLabel, this);

        // The two sides scroll together.
        connect(d->srcScrollArea->verticalScrollBar(), &QScrollBar::valueChanged, d->destScrollArea->verticalScrollBar(), &QScrollBar::setValue);
        // Linking both directions does not loop forever, because a scroll bar emits valueChanged
        // only when its value really changes.
        connect(d->destScrollArea->verticalScrollBar(), &QScrollBar::valueChanged, d->srcScrollArea->verticalScrollBar(), &QScrollBar::setValue);
        connect(d->srcScrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, d->destScrollArea->horizontalScrollBar(), &QScrollBar::setValue);
        connect(d->destScrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, d->srcScrollArea->horizontalScrollBar(), &QScrollBar::setValue);

        QLabel *header = comparisonLabel(i18n("This action will overwrite the destination."), this);
        grid->addWidget(header, 0, 0, 1, 2);
        grid->setRowMinimumHeight(1, 15);
        grid->addWidget(boldLabel(i18n("Source"), this), 2, 0);
        grid->addWidget(boldLabel(i18n("Destination"), this), 2, 2);
        ZSqueezedTextLabel *srcName = urlLabel(src, this);
        srcName->setObjectName(QStringLiteral("srcUrl"));
        grid->addWidget(srcName, 3, 0);
        ZSqueezedTextLabel *destName = urlLabel(dest, this);
        destName->setObjectName(QStringLiteral("destUrl"));
        grid->addWidget(destName, 3, 2);

        grid->addWidget(d->srcScrollArea, 4, 0, 2, 1);
        // The label has not been laid out yet, so its current height may be smaller than it will
        // become; the minimum of 128 is the floor for the icon size.
        const int arrowSize = qMax(d->srcPreviewLabel->height(), d->srcPreviewLabel->minimumHeight());
        // In a right-to-left layout the grid is mirrored and the destination column lies on the
        // left, so the arrow has to point that way to lead from source to destination.
        const QString arrowIcon = layoutDirection() == Qt::RightToLeft ? QStringLiteral("go-previous") : QStringLiteral("go-next");
        arrow->setPixmap(QIcon::fromTheme(arrowIcon).pixmap(arrowSize, arrowSize));
        grid->addWidget(arrow, 4, 1);
        grid->addWidget(d->destScrollArea, 4, 2);
        grid->addWidget(boldLabel(i18n("Differences"), this), 5, 1);

        const UDSEntry srcEntry = d->srcItem.entry();
        const UDSEntry destEntry = d->destItem.entry();

        QLabel *srcDate = comparisonLabel(srcEntry.contains(UDSEntry::UDS_MODIFICATION_TIME)
                                              ? i18n("Date: %1", d->srcItem.timeString(ZFileItem::ModificationTime))
                                              : QString(),
                                          this);
        srcDate->setObjectName(QStringLiteral("srcDate"));
        grid->addWidget(srcDate, 6, 0);
        // A note appears only when the destination is newer, the case in which overwriting would
        // lose the more recent data.
        if (mtimeSrc.isValid() && mtimeDest.isValid() && mtimeSrc < mtimeDest) {
            QLabel *newer = comparisonLabel(QStringLiteral("The destination is <b>more recent</b>"), this, Qt::RichText);
            newer->setObjectName(QStringLiteral("dateDifference"));
            grid->addWidget(newer, 6, 1);
        }
        QLabel *destDate = comparisonLabel(destEntry.contains(UDSEntry::UDS_MODIFICATION_TIME)
                                               ? i18n("Date: %1", d->destItem.timeString(ZFileItem::ModificationTime))
                                               : QString(),
                                           this);
        destDate->setObjectName(QStringLiteral("destDate"));
        grid->addWidget(destDate, 6, 2);

        const bool srcHasSize = srcEntry.contains(UDSEntry::UDS_SIZE);
        const bool destHasSize = destEntry.contains(UDSEntry::UDS_SIZE);
        QLabel *srcSize = comparisonLabel(srcHasSize ? i18n("Size: %1", Vesk::convertSize(d->srcItem.size())) : QString(), this);
        srcSize->setObjectName(QStringLiteral("srcSize"));
        grid->addWidget(srcSize, 7, 0);
        if (srcHasSize && destHasSize && d->srcItem.size() != d->destItem.size()) {
            const Vesk::filesize_t srcBytes = d->srcItem.size();
            const Vesk::filesize_t destBytes = d->destItem.size();
            // The smaller size is subtracted from the larger in either branch, so the difference
            // is never negative: 1000 bytes at the source and 3000 at the destination give "bigger
            // by" 2000 bytes.
            QLabel *difference =
                comparisonLabel(destBytes > srcBytes ? i18n("The destination is <b>bigger by %1</b>", Vesk::convertSize(destBytes - srcBytes))
                                                     : i18n("The destination is <b>smaller by %1</b>", Vesk::convertSize(srcBytes - destBytes)),
                                this,
                                Qt::RichText);
            difference->setObjectName(QStringLiteral("sizeDifference"));
            grid->addWidget(difference, 7, 1);
        }
        QLabel *destSize = comparisonLabel(destHasSize ? i18n("Size: %1", Vesk::convertSize(d->destItem.size())) : QString(), this);
        destSize->setObjectName(QStringLiteral("destSize"));
        grid->addWidget(destSize, 7, 2);

        // Only regular files are read: a FIFO would block the open forever,
        // and a device or socket has no contents worth comparing.
        if (!folderConflict && !(options & RenameDialog_NoContentCompare) && isRegularLocalFile(src) && isRegularLocalFile(dest)) {
            // Runs synchronously while the dialog is being built, which is acceptable because
            // compareFiles() reads no more than three blocks of each file.
            const RenameDialogCompare::Result result = RenameDialogCompare::compareFiles(src.toLocalFile(), dest.toLocalFile());
            QString text;
            switch (result) {
            case RenameDialogCompare::Identical:
                text = i18n("The files are identical.");
                break;
            case RenameDialogCompare::SeemIdentical:
                text = i18n("The files seem identical.");
                break;
            case RenameDialogCompare::Different:
                text = i18n("The files are different.");
                break;
            }
            auto *row = new QHBoxLayout;
            QLabel *compared = boldLabel(text, this);
            compared->setObjectName(QStringLiteral("comparison"));
            row->addWidget(compared);
            if (result == RenameDialogCompare::SeemIdentical) {
                auto *help = new QLabel(this);
                help->setObjectName(QStringLiteral("comparisonHelp"));
                help->setPixmap(QIcon::fromTheme(QStringLiteral("help-about")).pixmap(16, 16));
                help->setToolTip(
                    i18n("The files are likely to be identical: they have the same size and their contents are the same at the beginning, "
                         "middle and end."));
                help->setCursor(Qt::WhatsThisCursor);
                row->addWidget(help);
            }
            grid->addLayout(row, 8, 1);
        }

        if (!(options & RenameDialog_NoRename)) {
            mainLayout->addSpacing(15);
            mainLayout->addWidget(new QLabel(i18n("Rename:"), this));
        }
    } else {
        QString message;
        const QString destShown = dest.toDisplayString(QUrl::PreferLocalFile);
        if (mtimeDest < mtimeSrc) {
            message = i18n("An older item named '%1' already exists.", destShown);
        } else if (mtimeDest == mtimeSrc) {
            message = i18n("A similar file named '%1' already exists.", destShown);
        } else {
            message = i18n("A more recent item named '%1' already exists.", destShown);
        }
        auto *label = new ZSqueezedTextLabel(message, this);
        label->setObjectName(QStringLiteral("message"));
        mainLayout->addWidget(label);
        if (!(options & RenameDialog_NoRename)) {
            mainLayout->addWidget(new QLabel(i18n("Rename:"), this));
        }
    }

    auto *nameRow = new QHBoxLayout;
    mainLayout->addLayout(nameRow);
    // Created even when renaming is not offered, and then only hidden, so that newDestUrl() and
    // the slots can use the edit without testing for it.
    d->nameEdit = new QLineEdit(this);
    nameRow->addWidget(d->nameEdit);
    if (d->suggestNameButton) {
        nameRow->addWidget(d->suggestNameButton);
        setTabOrder(d->nameEdit, d->suggestNameButton);
    }
    if (d->renameButton) {
        // The name is set before the signal is connected, so filling the edit does not run
        // enableRenameButton() and the initial button states stand.
        d->setName(d->destName());
        connect(d->nameEdit, &QLineEdit::textChanged, this, &RenameDialog::enableRenameButton);
        d->nameEdit->setFocus();
    } else {
        d->nameEdit->hide();
    }

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    mainLayout->addWidget(separator);

    auto *buttons = new QHBoxLayout;
    mainLayout->addLayout(buttons);
    buttons->addStretch(1);
    // The order here is the order on screen. Entries are null for widgets that the options did not
    // call for and are skipped.
    QWidget *const ordered[] = {d->applyAllCheckBox, d->renameButton, d->skipButton, d->overwriteButton, d->resumeButton};
    for (QWidget *widget : ordered) {
        if (widget) {
            buttons->addWidget(widget);
            // Each call moves Cancel directly behind the given widget, so after the loop it
            // follows the last button that exists.
            setTabOrder(widget, d->cancelButton);
        }
    }
    buttons->addWidget(d->cancelButton);
    // Pressing Enter must not overwrite by accident, so Cancel is the default at first.
    // enableRenameButton() hands that role to Rename when a usable new name is typed.
    d->cancelButton->setDefault(true);

    resize(sizeHint());

    if (comparisonBuilt) {
        // The flags mean that a side still waits for its picture or icon; the preview slots clear
        // them.
        d->srcPreviewPending = true;
        d->destPreviewPending = true;
        // Queued so that it runs from the event loop after construction has finished, since the
        // sizes of the dialog and its labels are needed there.
        QMetaObject::invokeMethod(this, &RenameDialog::resizePanels, Qt::QueuedConnection);
    }
}

RenameDialog::~RenameDialog() = default;

// Joins the destination's folder and the text now in the edit. The path is set in decoded mode, so
// a percent sign typed by the user stays a percent sign: "b%20c" does not turn into "b c". The
// result may be invalid, which renamePressed() checks before accepting.
QUrl RenameDialog::newDestUrl()
{
    QUrl url = d->destUrl.adjusted(QUrl::RemoveFilename);
    url.setPath(url.path() + Vesk::encodeFileName(d->nameEdit->text()), QUrl::DecodedMode);
    return url;
}

// Builds a destination from a suggested name, starting from the original destination name; the
// text in the edit plays no part.
QUrl RenameDialog::autoDestUrl() const
{
    const QUrl base = d->destUrl.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    const QString name = suggestName(base, d->destUrl.fileName(QUrl::FullyDecoded));
    QUrl url = base;
    const QString basePath = base.path();
    if (basePath.isEmpty()) {
        url.setPath(name, QUrl::DecodedMode);
    } else {
        // Stripping the trailing slash leaves "/" as it is for the root folder. With "/tmp" a
        // slash is inserted, with "/" none is, which avoids a path starting with two slashes.
        url.setPath(basePath + (basePath.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name, QUrl::DecodedMode);
    }
    return url;
}

QString RenameDialog::suggestName(const QUrl &baseUrl, const QString &oldName)
{
    return ZFileUtils::suggestName(baseUrl, oldName);
}

void RenameDialog::cancelPressed()
{
    done(AnswerCancel);
}

// An answer is given only for a usable name; for an empty one, "." or "..", or an invalid URL the
// dialog stays open. With "Apply to All" checked the typed name doesn't matter, as one name cannot
// serve several items, so that case is answered before the name is examined further.
void RenameDialog::renamePressed()
{
    const QString name = d->nameEdit->text();
    if (name.isEmpty()) {
        return;
    }
    if (d->applyAllCheckBox && d->applyAllCheckBox->isChecked()) {
        done(AnswerAutoRename);
        return;
    }
    // "." and ".." would name the folder itself or its parent.
    if (isDotName(name)) {
        return;
    }
    const QUrl url = newDestUrl();
    if (url.isValid()) {
        done(AnswerRename);
        return;
    }
    ZMessageBox::error(this, i18n("Malformed URL\n%1", url.errorString()), QString(), ZMessageBox::Notify);
    qCWarning(veskWidgetsLog) << url.errorString();
}

void RenameDialog::skipPressed()
{
    done(d->applyAllCheckBox && d->applyAllCheckBox->isChecked() ? AnswerAutoSkip : AnswerSkip);
}

void RenameDialog::autoSkipPressed()
{
    done(AnswerAutoSkip);
}

void RenameDialog::overwritePressed()
{
    done(d->applyAllCheckBox && d->applyAllCheckBox->isChecked() ? AnswerOverwriteAll : AnswerOverwrite);
}

void RenameDialog::overwriteAllPressed()
{
    done(AnswerOverwriteAll);
}

void RenameDialog::overwriteWhenOlderPressed()
{
    // The answer covers all remaining conflicts and has no variant for a single item, so without
    // the checked box nothing happens.
    if (d->applyAllCheckBox && d->applyAllCheckBox->isChecked()) {
        done(AnswerOverwriteWhenOlder);
    }
}

void RenameDialog::resumePressed()
{
    done(d->applyAllCheckBox && d->applyAllCheckBox->isChecked() ? AnswerResumeAll : AnswerResume);
}

void RenameDialog::resumeAllPressed()
{
    done(AnswerResumeAll);
}

void RenameDialog::suggestNewNamePressed()
{
    // Starts from the text in the edit and not from the original name, so pressing the button
    // again builds on the previous suggestion.
    const QString current = d->nameEdit->text();
    if (current.isEmpty()) {
        return;
    }
    const QUrl base = d->destUrl.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    d->setName(suggestName(base, current));
}

// Keeps Rename and Overwrite mutually exclusive while the user types. With the destination
// "a.txt", typing "b.txt" enables Rename and disables Overwrite; going back to "a.txt", or to an
// empty or dot name, reverses both.
void RenameDialog::enableRenameButton(const QString &newName)
{
    // Several buttons exist only with some options: touch only those there.
    const bool renames = !newName.isEmpty() && newName != d->destName() && !isDotName(newName);
    if (d->renameButton) {
        d->renameButton->setEnabled(renames);
        if (renames) {
            // Enter in the edit now confirms the new name instead of cancelling.
            d->renameButton->setDefault(true);
        }
    }
    if (d->overwriteButton) {
        d->overwriteButton->setEnabled(!renames);
    }
}

void RenameDialog::applyAllPressed()
{
    if (!d->applyAllCheckBox) {
        return;
    }
    const bool all = d->applyAllCheckBox->isChecked();
    if (all) {
        // If the edit held another name, this change runs enableRenameButton(), which disables
        // Rename and enables Overwrite again. It must therefore come before Rename is set below;
        // in the other order the button would end up disabled although the box is checked.
        d->nameEdit->setText(d->destName());
        d->nameEdit->setEnabled(false);
    } else {
        d->nameEdit->setEnabled(true);
    }
    // Checked, Rename means renaming every conflict with suggested names.
    if (d->renameButton) {
        // Unchecking disables the button again, which fits the edit: it still holds the original
        // name until the user types.
        d->renameButton->setEnabled(all);
    }
    if (d->suggestNameButton) {
        d->suggestNameButton->setEnabled(!all);
    }
    if (d->overwriteWhenOlderAction) {
        d->overwriteWhenOlderAction->setEnabled(all);
    }
}

// The answer to a failed preview: shows the icon of the file's type, or a generic one if the theme
// lacks it, scaled to the label's height. Clearing the flag makes showSrcPreview() ignore a
// picture that would arrive later.
void RenameDialog::showSrcIcon(const ZFileItem &item)
{
    d->srcPreviewPending = false;
    const int size = d->srcPreviewLabel->height();
    const QIcon icon = QIcon::fromTheme(item.iconName(), QIcon::fromTheme(QStringLiteral("application-octet-stream")));
    d->srcPreviewLabel->setPixmap(icon.pixmap(size, size));
}

void RenameDialog::showDestIcon(const ZFileItem &item)
{
    d->destPreviewPending = false;
    const int size = d->destPreviewLabel->height();
    const QIcon icon = QIcon::fromTheme(item.iconName(), QIcon::fromTheme(QStringLiteral("application-octet-stream")));
    d->destPreviewLabel->setPixmap(icon.pixmap(size, size));
}

void RenameDialog::showSrcPreview(const ZFileItem &item, const QPixmap &pixmap)
{
    Q_UNUSED(item)
    if (d->srcPreviewPending) {
        d->srcPreviewLabel->setPixmap(pixmap);
    }
    d->srcPreviewPending = false;
}

void RenameDialog::showDestPreview(const ZFileItem &item, const QPixmap &pixmap)
{
    Q_UNUSED(item)
    if (d->destPreviewPending) {
        d->destPreviewLabel->setPixmap(pixmap);
    }
    d->destPreviewPending = false;
}

// Gives both picture areas the same minimum size, limited by the screen, and then starts the
// previews. It does nothing when no comparison was built or when it has already run, so the jobs
// are started once.
void RenameDialog::resizePanels()
{
    if (!d->srcScrollArea || d->previewsStarted) {
        return;
    }
    d->previewsStarted = true;

    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->availableGeometry().size() : QSize(1024, 768);

    const QSize srcHint = d->srcScrollArea->widget()->sizeHint();
    const QSize destHint = d->destScrollArea->widget()->sizeHint();
    // The larger hint in each direction counts, so both sides get equal areas and their linked
    // scroll bars match better.
    QSize hint(qMax(srcHint.width(), destHint.width()), qMax(srcHint.height(), destHint.height()));

    // The height the dialog needs besides the areas is taken off the screen height, and a tenth is
    // kept free. With a screen of 1080, a dialog of 500 and areas of 140 this gives (1080 - 500 +
    // 140) * 0.9 = 648.
    const int maxHeight = int((screenSize.height() - height() + qMax(d->srcScrollArea->height(), d->destScrollArea->height())) * 0.9);
    // Dividing by slightly more than 2 leaves some room beside the two areas: 1920 gives 914 each,
    // 1828 together.
    const int maxWidth = int(screenSize.width() / 2.1);
    const int scrollBarWidth = d->srcScrollArea->verticalScrollBar()->sizeHint().width();
    // If the height must be cut, a vertical scroll bar will take some of the width; adding it here
    // keeps it from forcing a horizontal one as well. The limit below still applies to the widened
    // hint.
    if (hint.height() > maxHeight && hint.width() <= maxWidth + scrollBarWidth) {
        hint.rwidth() += scrollBarWidth;
    }
    const QSize minimum(qMin(hint.width(), maxWidth), qMin(hint.height(), maxHeight));
    d->srcScrollArea->setMinimumSize(minimum);
    d->destScrollArea->setMinimumSize(minimum);

    d->startPreviews(this);
}

void RenameDialogPrivate::startPreviews(RenameDialog *q)
{
    auto start = [q](const ZFileItem &item,
                     QLabel *label,
                     void (RenameDialog::*shown)(const ZFileItem &, const QPixmap &),
                     void (RenameDialog::*failed)(const ZFileItem &)) {
        // One job per side, so each has its own pair of slots and one failure leaves the other
        // side alone. The width is 90 percent of the label's, for example 180 for 200, and the
        // height is the full label height.
        PreviewJob *job = Vesk::filePreview(ZFileItemList{item}, QSize(int(label->width() * 0.9), label->height()));
        // This constructor sets up scaled and cached previews; KeepSize turns both off. It has to
        // be set right here, because the job starts by itself on the next turn of the event loop.
        job->setScaleType(PreviewJob::KeepSize);
        // The dialog is the receiver, so Qt drops the connections when it is destroyed and a job
        // that ends later calls nothing.
        QObject::connect(job, &PreviewJob::gotPreview, q, shown);
        QObject::connect(job, &PreviewJob::failed, q, failed);
    };
    start(srcItem, srcPreviewLabel, &RenameDialog::showSrcPreview, &RenameDialog::showSrcIcon);
    start(destItem, destPreviewLabel, &RenameDialog::showDestPreview, &RenameDialog::showDestIcon);
}
