/*
 * Shows fixed default URLs followed by other ones in a combo box and reports which one the user
 * picks. The private object owns the entries in two lists, the defaults and the rest, while a map
 * from row to entry points into them without owning. Refills go through setDefaults(), which
 * empties the box and the map and puts the defaults back; the other entries are appended after
 * that, so rows and map stay in step. A pick in the list runs through activated() to setUrl() and
 * then to the urlActivated signal.
 */
#include "zurlcombobox.h"

#include <vesk_global.h>

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QMap>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <memory>
#include <vector>

struct ZUrlComboEntry {
    QUrl url;
    QIcon icon;
    // Empty means that textForItem() derives the text from the URL.
    QString shownText;
};

class ZUrlComboBoxPrivate
{
public:
    explicit ZUrlComboBoxPrivate(ZUrlComboBox *q, ZUrlComboBox::Mode mode)
        : q(q)
        , mode(mode)
    {
    }

    void init();
    QIcon iconForUrl(const QUrl &url) const;
    QString textForItem(const ZUrlComboEntry *item) const;
    void insertUrlItem(const ZUrlComboEntry *item);
    void insertItemsFrom(int first);
    void activated(int index);
    static QString comparable(const QUrl &url)
    {
        // Makes "/tmp/a" and "/tmp/a/" the same entry when entries are looked up or removed.
        return url.adjusted(QUrl::StripTrailingSlash).toString();
    }

    ZUrlComboBox *const q;
    QIcon folderIcon;
    // True while the last element of items came from setUrl(); the next setUrl() that adds an
    // entry then replaces it.
    bool lastAddedBySetUrl = false;
    int maximum = 10;
    ZUrlComboBox::Mode mode;
    // A null point means that no drag can start.
    QPoint dragStartPoint;
    std::vector<std::unique_ptr<ZUrlComboEntry>> items;
    std::vector<std::unique_ptr<ZUrlComboEntry>> defaultItems;
    // Row to entry, pointing into the two lists above; it has to be rebuilt when an entry is
    // freed.
    QMap<int, const ZUrlComboEntry *> itemByIndex;
    QIcon openFolderIcon;
};

void ZUrlComboBoxPrivate::init()
{
    folderIcon = QIcon::fromTheme(QStringLiteral("folder"));
    // Typed text must not become a row by itself: such a row would have no entry in itemByIndex.
    q->setInsertPolicy(ZUrlComboBox::NoInsert);
    q->setTrapReturnKey(true);
    q->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
    q->setLayoutDirection(Qt::LeftToRight);
    q->completionObject()->setOrder(ZCompletion::Sorted);
    openFolderIcon = QIcon::fromTheme(QStringLiteral("folder-open"));
    QObject::connect(q, QOverload<int>::of(&QComboBox::activated), q, [this](int index) {
        activated(index);
    });
}

QIcon ZUrlComboBoxPrivate::iconForUrl(const QUrl &url) const
{
    if (mode == ZUrlComboBox::Folders) {
        return folderIcon;
    }
    return QIcon::fromTheme(Vesk::iconNameForUrl(url));
}

QString ZUrlComboBoxPrivate::textForItem(const ZUrlComboEntry *item) const
{
    if (!item->shownText.isEmpty()) {
        return item->shownText;
    }
    QUrl url = item->url;
    if (mode == ZUrlComboBox::Folders) {
        const QString path = url.path();
        // Folders mode shows "/tmp/a" as "/tmp/a/"; an empty path stays empty, so a bare host gets
        // no slash.
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) {
            url.setPath(path + QLatin1Char('/'));
        }
    } else {
        url = url.adjusted(QUrl::StripTrailingSlash);
    }
    return url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
}

void ZUrlComboBoxPrivate::insertUrlItem(const ZUrlComboEntry *item)
{
    // Rows are appended, so the count before the insertion is the new row and the right key for
    // the map.
    const int index = q->count();
    q->insertItem(index, item->icon, textForItem(item));
    itemByIndex.insert(index, item);
}

void ZUrlComboBoxPrivate::insertItemsFrom(int first)
{
    // A negative start, which callers compute when there is room to spare, means from the first
    // entry.
    for (size_t i = size_t(qMax(0, first)); i < items.size(); ++i) {
        insertUrlItem(items[i].get());
    }
}

void ZUrlComboBoxPrivate::activated(int index)
{
    const ZUrlComboEntry *item = itemByIndex.value(index);
    if (item) {
        // A copy, because a slot connected to urlActivated may remove the entry and so free item.
        const QUrl url = item->url;
        q->setUrl(url);
        Q_EMIT q->urlActivated(url);
    }
}

ZUrlComboBox::ZUrlComboBox(Mode mode, QWidget *parent)
    : ZComboBox(false, parent)
    , d(new ZUrlComboBoxPrivate(this, mode))
{
    d->init();
}

ZUrlComboBox::ZUrlComboBox(Mode mode, bool rw, QWidget *parent)
    : ZComboBox(rw, parent)
    , d(new ZUrlComboBoxPrivate(this, mode))
{
    d->init();
}

ZUrlComboBox::~ZUrlComboBox() = default;

void ZUrlComboBox::setUrls(const QStringList &urls)
{
    setUrls(urls, RemoveFromBottom);
}

void ZUrlComboBox::setUrls(const QStringList &urls, OverLoadResolving remove)
{
    // Empties the map first, so no row points at the entries freed by the next line.
    setDefaults();
    d->items.clear();
    d->lastAddedBySetUrl = false;
    if (urls.isEmpty()) {
        return;
    }
    QStringList list = urls;
    list.removeDuplicates();
    // More defaults than room leave no room at all: the list simply ends
    // empty instead of being shortened past its start.
    int surplus = list.size() + int(d->defaultItems.size()) - d->maximum;
    // With 9 URLs, 3 defaults and a maximum of 10 the surplus is 2, so two URLs go, from the end
    // that remove names.
    while (surplus > 0 && !list.isEmpty()) {
        if (remove == RemoveFromBottom) {
            list.removeLast();
        } else {
            list.removeFirst();
        }
        --surplus;
    }
    for (const QString &text : qAsConst(list)) {
        if (text.isEmpty()) {
            continue;
        }
        // QDir takes a path starting with ":" as absolute because it names a Qt resource; here
        // such text is parsed as a URL instead.
        const bool absolute = !text.startsWith(QLatin1Char(':')) && !QDir::isRelativePath(text);
        const QUrl url = absolute ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::TolerantMode);
        // Local files that do not exist are left out after the trimming, so the box may end with
        // fewer rows than the maximum.
        if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
            continue;
        }
        auto item = std::make_unique<ZUrlComboEntry>();
        item->url = url;
        item->icon = d->iconForUrl(url);
        // The map keeps the raw pointer; moving the unique_ptr into items afterwards leaves the
        // entry at the same address.
        d->insertUrlItem(item.get());
        d->items.push_back(std::move(item));
    }
}

QStringList ZUrlComboBox::urls() const
{
    QStringList list;
    // Counts on the defaults filling the first rows, as setDefaults() puts them there.
    for (int i = int(d->defaultItems.size()); i < count(); ++i) {
        const QString text = itemText(i);
        if (text.isEmpty()) {
            continue;
        }
        if (!text.startsWith(QLatin1Char(':')) && !QDir::isRelativePath(text)) {
            list.append(QUrl::fromLocalFile(text).toString());
        } else {
            list.append(text);
        }
    }
    return list;
}

void ZUrlComboBox::setMaxItems(int max)
{
    d->maximum = max;
    if (count() > max) {
        const int oldCurrent = currentIndex();
        setDefaults();
        // With 8 entries, 3 defaults and a maximum of 5 the start is 6, so the last two entries
        // follow the defaults. The earlier ones stay in items, just not shown.
        d->insertItemsFrom(int(d->items.size() + d->defaultItems.size()) - max);
        if (count() > 0) {
            setCurrentIndex(oldCurrent < count() ? oldCurrent : count() - 1);
        }
    }
}

int ZUrlComboBox::maxItems() const
{
    return d->maximum;
}

void ZUrlComboBox::removeUrl(const QUrl &url, bool checkDefaultURLs)
{
    const QString wanted = ZUrlComboBoxPrivate::comparable(url);
    const auto matches = [&wanted](const std::unique_ptr<ZUrlComboEntry> &item) {
        return ZUrlComboBoxPrivate::comparable(item->url) == wanted;
    };
    if (d->lastAddedBySetUrl && !d->items.empty() && matches(d->items.back())) {
        // The entry that setUrl() added is gone: the next setUrl() must not
        // take another entry for it.
        d->lastAddedBySetUrl = false;
    }
    d->items.erase(std::remove_if(d->items.begin(), d->items.end(), matches), d->items.end());
    if (checkDefaultURLs) {
        d->defaultItems.erase(std::remove_if(d->defaultItems.begin(), d->defaultItems.end(), matches), d->defaultItems.end());
    }
    // The refill is internal, so listeners do not see its index changes. The former blocking state
    // is restored for callers that had blocked signals themselves.
    const bool wasBlocked = blockSignals(true);
    setDefaults();
    d->insertItemsFrom(0);
    blockSignals(wasBlocked);
}

void ZUrlComboBox::addDefaultUrl(const QUrl &url, const QString &text)
{
    addDefaultUrl(url, d->iconForUrl(url), text);
}

void ZUrlComboBox::addDefaultUrl(const QUrl &url, const QIcon &icon, const QString &text)
{
    auto item = std::make_unique<ZUrlComboEntry>();
    item->url = url;
    item->icon = icon;
    item->shownText = text;
    d->defaultItems.push_back(std::move(item));
}

void ZUrlComboBox::setDefaults()
{
    clear();
    d->itemByIndex.clear();
    for (const auto &item : d->defaultItems) {
        d->insertUrlItem(item.get());
    }
}

void ZUrlComboBox::setCompletionObject(ZCompletion *completion, bool handleSignals)
{
    if (completion) {
        completion->setOrder(ZCompletion::Sorted);
    }
    ZComboBox::setCompletionObject(completion, handleSignals);
}

void ZUrlComboBox::setUrl(const QUrl &url)
{
    if (url.isEmpty()) {
        return;
    }
    const bool wasBlocked = blockSignals(true);
    const QString wanted = ZUrlComboBoxPrivate::comparable(url);
    for (auto it = d->itemByIndex.constBegin(); it != d->itemByIndex.constEnd(); ++it) {
        if (ZUrlComboBoxPrivate::comparable(it.value()->url) == wanted) {
            // A known URL, default or not, is just selected; the lists stay as they are.
            setCurrentIndex(it.key());
            if (d->mode == Folders) {
                setItemIcon(it.key(), d->openFolderIcon);
                setItemText(it.key(), d->textForItem(it.value()));
            }
            blockSignals(wasBlocked);
            return;
        }
    }

    // Drops the entry of the previous adding call, so going from folder to folder does not fill
    // the list. The map still points at it until setDefaults() clears the map, so nothing may look
    // it up in between.
    if (d->lastAddedBySetUrl && !d->items.empty()) {
        d->items.pop_back();
        d->lastAddedBySetUrl = false;
    }
    setDefaults();
    d->insertItemsFrom(int(d->items.size() + d->defaultItems.size()) - d->maximum);

    auto item = std::make_unique<ZUrlComboEntry>();
    item->url = url;
    item->icon = d->iconForUrl(url);
    const int index = count();
    insertItem(index, d->mode == Folders ? d->openFolderIcon : item->icon, d->textForItem(item.get()));
    d->itemByIndex.insert(index, item.get());
    d->items.push_back(std::move(item));
    setCurrentIndex(index);
    d->lastAddedBySetUrl = true;
    blockSignals(wasBlocked);
}

void ZUrlComboBox::mousePressEvent(QMouseEvent *event)
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Left edge of the edit field, mirrored for the layout direction. A press up to 16 pixels past
    // the frame there can start a drag.
    int x0 = QStyle::visualRect(layoutDirection(), rect(), style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)).x();
    x0 += style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) + 16;
    if (qRound(event->localPos().x()) < x0) {
        d->dragStartPoint = event->pos();
    } else {
        d->dragStartPoint = QPoint();
    }
    ZComboBox::mousePressEvent(event);
}

void ZUrlComboBox::mouseMoveEvent(QMouseEvent *event)
{
    const int index = currentIndex();
    const ZUrlComboEntry *item = d->itemByIndex.value(index);
    // Without a current row the index is -1, which finds no entry, so nothing is dragged.
    if (item && !d->dragStartPoint.isNull() && (event->buttons() & Qt::LeftButton)
        && (event->pos() - d->dragStartPoint).manhattanLength() > QApplication::startDragDistance()) {
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls({item->url});
        mime->setText(itemText(index));
        // The drag object takes ownership of the mime data.
        drag->setMimeData(mime);
        if (!itemIcon(index).isNull()) {
            drag->setPixmap(itemIcon(index).pixmap(32, 32));
        }
        // Cleared before exec(), which runs its own event loop: a move event arriving there must
        // not start a second drag.
        d->dragStartPoint = QPoint();
        drag->exec();
    }
    ZComboBox::mouseMoveEvent(event);
}
