/*
 * Keeps the recently used documents in two stores: the XBEL file "recently-used.xbel", shared with
 * other programs, and a folder of small link files. add() skips temporary files, then updates the
 * XBEL file by copying it element by element through a reader and a writer, and afterwards writes
 * or refreshes a link file. recentUrls() merges both stores by date, while recentDocuments() lists
 * the links and deletes those whose local target is gone. The XBEL update runs under a lock file
 * and replaces the old file only when the new one is complete; the number of links is limited by
 * the configuration.
 */
#include "zrecentdocument.h"

#include "veskcoredebug.h"
#include "vesk_global.h"
#include "zconfiggroup.h"
#include "zdesktopfile.h"
#include "zservice.h"
#include "zsharedconfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

#include <utime.h>

namespace
{
const QLatin1String s_bookmarkNamespace("http://www.freedesktop.org/standards/desktop-bookmarks");
const QLatin1String s_mimeNamespace("http://www.freedesktop.org/standards/shared-mime-info");
const QLatin1String s_owner("http://freedesktop.org");

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString xbelPath()
{
    return dataFolder() + QLatin1String("/recently-used.xbel");
}

// Values from 1 to 15 index the table directly, 15 being "Application"; 0 and anything out of
// range give "Development", so a bad value cannot read past the array.
QString groupName(ZRecentDocument::RecentDocumentGroup group)
{
    static const char *const names[] = {"Development", "Office",  "Database", "Email",      "Presentation", "Spreadsheet", "WordProcessor", "Graphics",
                                        "TextEditor",  "Viewer",  "Archive",  "Multimedia", "Audio",        "Video",       "Photo",         "Application"};
    const int value = int(group);
    return QString::fromLatin1(value >= 1 && value <= 15 ? names[value] : names[0]);
}

// Qt writes milliseconds, and three zeros extend them to six fractional digits: "12:00:00.123Z"
// becomes "12:00:00.123000Z".
QString timestamp()
{
    QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (stamp.endsWith(QLatin1Char('Z'))) {
        stamp.chop(1);
        stamp += QLatin1String("000Z");
    }
    return stamp;
}

// The file is read by every program of the session: a password never goes
// into it, and entries that an older writer stored with one still match.
QString hrefFor(const QUrl &url)
{
    QUrl clean = url;
    clean.setPassword(QString());
    return QString::fromLatin1(clean.toEncoded());
}

// Only an href with a password is rewritten; others are compared as the text they were stored as.
// That way an old entry with a password matches the clean form that hrefFor() gives for the same
// URL.
QString normalizedHref(QStringView href)
{
    const QUrl url = QUrl::fromEncoded(href.toLatin1());
    return url.password().isEmpty() ? href.toString() : hrefFor(url);
}

QString displayString(const QUrl &url)
{
    return url.toDisplayString();
}

bool isTemporary(const QUrl &url)
{
    if (!url.isLocalFile()) {
        return false;
    }
    // A folder merely sharing the name's start ("/tmpfiles" for "/tmp") is not it.
    const QString temp = QDir::tempPath();
    const QString path = url.toLocalFile();
    return path == temp || path.startsWith(temp.endsWith(QLatin1Char('/')) ? temp : temp + QLatin1Char('/'));
}

// The name of the running program stands in when no service has that desktop name, so the exec
// attribute has a command in front of "%u" in that case too.
QString applicationExec(const QString &desktopEntryName)
{
    const ZService::Ptr service = ZService::serviceByDesktopName(desktopEntryName);
    const QString exec = service ? service->exec() : QCoreApplication::applicationName();
    return exec + QLatin1String(" %u");
}

void writeApplication(QXmlStreamWriter &out, const QString &desktopEntryName, const QString &stamp)
{
    // An empty element closes itself and needs no writeEndElement(), but its attributes must
    // follow before anything else is written.
    out.writeEmptyElement(QStringLiteral("bookmark:application"));
    out.writeAttribute(QStringLiteral("name"), desktopEntryName);
    out.writeAttribute(QStringLiteral("exec"), applicationExec(desktopEntryName));
    out.writeAttribute(QStringLiteral("modified"), stamp);
    out.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
}

// The old attributes keep their order except those named in fresh, which are dropped and appended
// at the end with their new values. Merely appending would leave an attribute twice, which is not
// well-formed XML. An attribute that was absent before is added.
QXmlStreamAttributes replaced(const QXmlStreamAttributes &old, const QList<QPair<QString, QString>> &fresh)
{
    QXmlStreamAttributes attributes;
    for (const QXmlStreamAttribute &a : old) {
        bool dropped = false;
        for (const auto &f : fresh) {
            dropped = dropped || a.qualifiedName() == f.first;
        }
        if (!dropped) {
            attributes.append(a);
        }
    }
    for (const auto &f : fresh) {
        attributes.append(f.first, f.second);
    }
    return attributes;
}

void writeStart(QXmlStreamWriter &out, const QXmlStreamReader &in, const QXmlStreamAttributes &attributes)
{
    // The writer accepts namespace declarations and attributes only while the start tag is open,
    // so the element name comes first. The qualified name is written as it stands, prefix
    // included, which relies on the prefix being declared here or on an enclosing element.
    out.writeStartElement(in.qualifiedName().toString());
    // Other programs' own namespaces stay declared, so their metadata still
    // reads back.
    for (const QXmlStreamNamespaceDeclaration &ns : in.namespaceDeclarations()) {
        if (ns.prefix().isEmpty()) {
            out.writeDefaultNamespace(ns.namespaceUri().toString());
        } else {
            out.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
        }
    }
    for (const QXmlStreamAttribute &a : attributes) {
        out.writeAttribute(a.qualifiedName().toString(), a.value().toString());
    }
}

// Adds the URL to the XBEL file, or refreshes its entry, and returns false with the old file left
// in place when locking, reading or writing fails. The new document is written alongside the old
// one: header first, then a copy of the existing children with the matching bookmark changed on
// the way, then a new bookmark if none matched. The given groups are used only for a new bookmark;
// an existing one keeps its own.
bool updateXbel(const QUrl &url, const QString &desktopEntryName, const ZRecentDocument::RecentDocumentGroups &givenGroups, const QString &stamp)
{
    QDir().mkpath(dataFolder());
    const QString path = xbelPath();

    QLockFile lock(path + QLatin1String(".lock"));
    // Zero means that age alone does not make a lock count as abandoned. The wait is limited to
    // 100 ms, after which this update is given up. The lock is held until the function returns, so
    // no other program using the same lock can write between the reading here and the commit.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(100)) {
        qCWarning(VESK_CORE_LOG) << "Failed to lock recently used";
        return false;
    }

    QByteArray content;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        content = existing.readAll();
        existing.close();
    } else if (existing.exists()) {
        // A file that exists but cannot be read must not be replaced, or its entries would be
        // lost. Only a missing file leads on to a new one.
        qCWarning(VESK_CORE_LOG) << "Failed to open existing recently used" << existing.errorString();
        return false;
    } else {
        qCDebug(VESK_CORE_LOG) << path << "does not exist, creating new";
    }

    QXmlStreamReader in(content);
    // Stays false for a missing or empty file: the copy loop is then skipped and the document
    // consists of the new bookmark alone.
    bool rootRead = false;
    QVector<QXmlStreamNamespaceDeclaration> rootNamespaces;
    if (!content.isEmpty() && in.readNextStartElement()) {
        rootRead = true;
        rootNamespaces = in.namespaceDeclarations();
        if (in.qualifiedName() != QLatin1String("xbel") || !in.attributes().hasAttribute(QLatin1String("version"))) {
            qCDebug(VESK_CORE_LOG) << "The recently-used.xbel is not an XBEL file, overwriting.";
        } else if (in.attributes().value(QLatin1String("version")) != QLatin1String("1.0")) {
            qCDebug(VESK_CORE_LOG) << "The recently-used.xbel is not an XBEL version 1.0 file but has version: "
                                   << in.attributes().value(QLatin1String("version")) << ", overwriting.";
        }
    }

    // The save file collects the output in a temporary file and puts it in place of the old one in
    // commit(), so readers never see a half-written list.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(VESK_CORE_LOG) << "Failed to recently-used.xbel for writing:" << file.errorString();
        return false;
    }

    QXmlStreamWriter out(&file);
    out.setAutoFormatting(true);
    out.setAutoFormattingIndent(2);
    out.writeStartDocument();
    out.writeStartElement(QStringLiteral("xbel"));
    out.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    out.writeNamespace(s_bookmarkNamespace, QStringLiteral("bookmark"));
    out.writeNamespace(s_mimeNamespace, QStringLiteral("mime"));
    // The root start tag is written afresh, so prefixes that other programs declared on it must be
    // carried over or their elements would use undeclared ones. "bookmark" and "mime" are left out
    // because they have just been declared, and a second declaration of the same prefix is not
    // well-formed.
    for (const QXmlStreamNamespaceDeclaration &ns : qAsConst(rootNamespaces)) {
        const QStringRef prefix = ns.prefix();
        if (!prefix.isEmpty() && prefix != QLatin1String("bookmark") && prefix != QLatin1String("mime")) {
            out.writeNamespace(ns.namespaceUri().toString(), prefix.toString());
        }
    }

    const QString href = hrefFor(url);
    // These flags steer the copy: matched says that some bookmark had the URL, inRight that the
    // bookmark being copied is the one, and appSeen that its entry for this application is done.
    // The last two are set anew at each bookmark.
    bool matched = false;
    bool inRight = false;
    bool appSeen = false;
    // The root is not counted: a bookmark takes this to 1 and its info element to 2. An end tag
    // met at 0 is therefore the root's own.
    int depth = 0; // below the root
    bool rootClosed = false;

    while (rootRead && !in.atEnd() && !rootClosed) {
        switch (in.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringRef name = in.qualifiedName();
            QXmlStreamAttributes attributes = in.attributes();
            if (name == QLatin1String("bookmark")) {
                appSeen = false;
                inRight = normalizedHref(attributes.value(QLatin1String("href"))) == href;
                if (inRight) {
                    matched = true;
                    // The href is replaced by the form without password, so an entry stored with
                    // one is cleaned as soon as it is used again. The other attributes, "added"
                    // among them, are kept; "modified" and "visited" get the new time.
                    QXmlStreamAttributes kept;
                    for (const QXmlStreamAttribute &a : qAsConst(attributes)) {
                        if (a.qualifiedName() == QLatin1String("href")) {
                            kept.append(QStringLiteral("href"), href);
                        } else {
                            kept.append(a);
                        }
                    }
                    attributes = replaced(kept, {{QStringLiteral("modified"), stamp}, {QStringLiteral("visited"), stamp}});
                }
            } else if (name == QLatin1String("bookmark:application") && inRight && attributes.value(QLatin1String("name")) == desktopEntryName) {
                // A missing, unreadable or negative count starts from 0, so it becomes 1; a stored
                // "4" becomes "5".
                bool ok = false;
                int count = attributes.value(QLatin1String("count")).toInt(&ok);
                if (!ok || count < 0) {
                    count = 0;
                }
                attributes = replaced(attributes, {{QStringLiteral("modified"), stamp}, {QStringLiteral("count"), QString::number(count + 1)}});
                appSeen = true;
            }
            writeStart(out, in, attributes);
            ++depth;
            break;
        }
        case QXmlStreamReader::EndElement:
            if (depth == 0) {
                // The root's end: an "xbel" one closes the copy; a foreign
                // root's end is dropped, and its end of document fails below.
                rootClosed = in.qualifiedName() == QLatin1String("xbel");
                break;
            }
            // The last chance to add this application: the end tag has been read but not yet
            // written, so the new element still lands inside the list. With appSeen set the
            // application was already counted above.
            if (in.qualifiedName() == QLatin1String("bookmark:applications") && inRight && !appSeen) {
                writeApplication(out, desktopEntryName, stamp);
                appSeen = true;
            }
            out.writeEndElement();
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // Blank text between elements is dropped because the writer indents by itself; copying
            // it too would add more blank space with every update. CDATA sections are written as
            // such again.
            if (in.isCDATA()) {
                out.writeCDATA(in.text().toString());
            } else if (!in.isWhitespace()) {
                out.writeCharacters(in.text().toString());
            }
            break;
        case QXmlStreamReader::Comment:
            out.writeComment(in.text().toString());
            break;
        case QXmlStreamReader::EndDocument:
            qCWarning(VESK_CORE_LOG) << "Malformed, got end document before end of xbel" << in.tokenString() << url;
            // Cancelling makes the save file discard what was written, so the old list stays as it
            // was.
            file.cancelWriting();
            return false;
        // A read error makes atEnd() true, so the loop ends by itself and the check after it deals
        // with the error.
        case QXmlStreamReader::Invalid:
            break;
        default:
            qCWarning(VESK_CORE_LOG) << "unhandled token" << in.tokenString() << url;
            break;
        }
    }
    if (rootRead && in.hasError() && !rootClosed) {
        // Committing what was copied would drop every entry after the damage.
        qCWarning(VESK_CORE_LOG) << "Failed to update recently used, the file is damaged:" << in.errorString() << "at line" << in.lineNumber();
        file.cancelWriting();
        return false;
    }

    if (!matched) {
        // The writer's own formatting puts it on a line of its own, indented.
        out.writeStartElement(QStringLiteral("bookmark"));
        out.writeAttribute(QStringLiteral("href"), href);
        out.writeAttribute(QStringLiteral("added"), stamp);
        out.writeAttribute(QStringLiteral("modified"), stamp);
        out.writeAttribute(QStringLiteral("visited"), stamp);
        out.writeStartElement(QStringLiteral("info"));
        out.writeStartElement(QStringLiteral("metadata"));
        out.writeAttribute(QStringLiteral("owner"), s_owner);
        // The type is stored with a new bookmark and also decides the group when the caller gave
        // none: "image/png" goes to Graphics, while "text/plain" fits none of the three and gets
        // no groups element.
        const QString mimeType = QMimeDatabase().mimeTypeForUrl(url).name();
        out.writeEmptyElement(QStringLiteral("mime:mime-type"));
        out.writeAttribute(QStringLiteral("type"), mimeType);

        ZRecentDocument::RecentDocumentGroups groups = givenGroups;
        if (groups.isEmpty()) {
            if (mimeType.startsWith(QLatin1String("image/"))) {
                groups.append(ZRecentDocument::Graphics);
            } else if (mimeType.startsWith(QLatin1String("video/"))) {
                groups.append(ZRecentDocument::Video);
            } else if (mimeType.startsWith(QLatin1String("audio/"))) {
                groups.append(ZRecentDocument::Audio);
            }
        }
        if (!groups.isEmpty()) {
            out.writeStartElement(QStringLiteral("bookmark:groups"));
            for (ZRecentDocument::RecentDocumentGroup group : qAsConst(groups)) {
                out.writeTextElement(QStringLiteral("bookmark:group"), groupName(group));
            }
            out.writeEndElement();
        }
        out.writeStartElement(QStringLiteral("bookmark:applications"));
        writeApplication(out, desktopEntryName, stamp);
        out.writeEndElement(); // applications
        out.writeEndElement(); // metadata
        out.writeEndElement(); // info
        out.writeEndElement(); // bookmark
    }
    // Closes the root that was opened by hand before the copy. The loop leaves the old root's end
    // tag unwritten so that a new bookmark can still be placed inside.
    out.writeEndElement(); // xbel
    out.writeEndDocument();
    return file.commit();
}

ZConfigGroup recentConfig()
{
    return ZConfigGroup(ZSharedConfig::openConfig(), QStringLiteral("RecentDocuments"));
}

QString linkUrl(const QString &path)
{
    ZDesktopFile link(path);
    return link.desktopGroup().readPathEntry("URL", QString());
}

// Writes the link file for a URL. The settings read here affect the links alone, as add() has
// already updated the XBEL file. A limit below 1 turns the links off.
void writeLink(const QUrl &url, const QString &desktopEntryName)
{
    const ZConfigGroup config = recentConfig();
    const bool useRecent = config.readEntry("UseRecent", true);
    const int maxEntries = config.readEntry("MaxEntries", 10);
    const bool ignoreHidden = config.readEntry("IgnoreHidden", true);
    if (maxEntries < 1 || !useRecent) {
        return;
    }
    // Stays empty for a remote URL, so the hidden-file test applies to local paths only. It
    // matches a dot at the start of any folder or file name, as in "/home/.cache/a.txt".
    const QString localPath = url.isLocalFile() ? url.toLocalFile() : QString();
    if (ignoreHidden && localPath.contains(QLatin1String("/."))) {
        return;
    }

    const QString folder = ZRecentDocument::recentDocumentDirectory();
    QDir().mkpath(folder);
    QString base = url.fileName(QUrl::FullyDecoded);
    if (base.isEmpty()) {
        base = QStringLiteral("unnamed");
    }
    const QString display = displayString(url);

    // Files of the same name from different folders get numbered links: "a.txt.desktop", then
    // "a.txt[2].desktop" and so on. The search stops at the first free name. With a limit of 10 it
    // goes no further than "[10]", and if that is taken by another document its link is reused.
    QString candidate = folder + base + QLatin1String(".desktop");
    for (int n = 1; n <= maxEntries && QFile::exists(candidate); ++n) {
        ZDesktopFile existing(candidate);
        const ZConfigGroup group = existing.desktopGroup();
        // The same document opened with the same application needs no second link. Setting the
        // file time to now is enough to move it to the front, since recentDocuments() sorts by
        // that time.
        if (group.readPathEntry("URL", QString()) == display && group.readEntry("X-Oprel-LastOpenedWith", QString()) == desktopEntryName) {
            ::utime(QFile::encodeName(candidate).constData(), nullptr);
            return;
        }
        if (n == maxEntries) {
            break;
        }
        candidate = folder + base + QStringLiteral("[%1].desktop").arg(n + 1);
    }

    // Sorted oldest first, and one more than the surplus is removed to make room for the new link.
    // With a limit of 10, ten files lose one and twelve lose three, leaving nine; with nine files
    // the bound is -1 and nothing is removed.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed);
    for (int i = 0; i <= entries.size() - maxEntries; ++i) {
        QFile::remove(entries.at(i).absoluteFilePath());
    }

    ZDesktopFile link(candidate);
    ZConfigGroup group = link.desktopGroup();
    group.writeEntry("Type", QStringLiteral("Link"));
    QString stored = display;
    // A dollar sign would be taken for the start of a variable when the path entry is read, so it
    // is doubled: "a$b" is stored as "a$$b". The comparison above expects to read back the
    // undoubled text.
    stored.replace(QLatin1Char('$'), QLatin1String("$$"));
    group.writePathEntry("URL", stored);
    group.writeEntry("X-Oprel-LastOpenedWith", desktopEntryName);
    group.writeEntry("Name", url.fileName(QUrl::FullyDecoded));
    group.writeEntry("Icon", Vesk::iconNameForUrl(url));
    link.sync();
}

// The property belongs to the GUI application class. Asking for it by name avoids depending on
// that class; a program without it gets an empty string and falls back to the application name.
QString ownDesktopEntryName()
{
    QString name;
    if (QCoreApplication::instance()) {
        name = QCoreApplication::instance()->property("desktopFileName").toString();
    }
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}
}

QString ZRecentDocument::recentDocumentDirectory()
{
    return dataFolder() + QLatin1String("/RecentDocuments/");
}

// Returns the link files, newest first. Listing also tidies up: a link to a local file that no
// longer exists is deleted on the way. Remote targets are not checked and stay.
QStringList ZRecentDocument::recentDocuments()
{
    const QString folder = recentDocumentDirectory();
    QDir dir(folder, QStringLiteral("*.desktop"), QDir::Time, QDir::Files | QDir::Readable | QDir::Hidden);
    if (!dir.exists()) {
        QDir().mkpath(folder);
    }
    QStringList paths;
    const QStringList names = dir.entryList();
    for (const QString &name : names) {
        // Qt takes a leading colon for a resource path and would return such a name without the
        // folder, so the path is put together by hand.
        const QString path = name.startsWith(QLatin1Char(':')) ? folder + name : dir.absoluteFilePath(name);
        const QUrl url(linkUrl(path));
        if (url.isLocalFile() && !QFile::exists(url.toLocalFile())) {
            QFile::remove(path);
            continue;
        }
        paths.append(path);
    }
    return paths;
}

QList<QUrl> ZRecentDocument::recentUrls()
{
    QHash<QUrl, QDateTime> dates;
    QList<QUrl> order; // first seen first, so that equal dates keep a stable order

    // Enters a URL once, whatever number of sources name it. With replace the new date wins in any
    // case, so the last of several equal bookmarks counts; without it an older date leaves the
    // recorded one alone. The position in order stays that of the first sighting.
    auto record = [&](const QUrl &url, const QDateTime &date, bool replace) {
        auto it = dates.find(url);
        if (it == dates.end()) {
            dates.insert(url, date);
            order.append(url);
        } else if (replace || !(it.value() > date)) {
            it.value() = date;
        }
    };

    const QString path = xbelPath();
    QFile file(path);
    // Failing to open or recognise the XBEL file is not final: the link files below still supply
    // their URLs.
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(VESK_CORE_LOG) << "Failed to open" << path << file.errorString();
    } else {
        QXmlStreamReader in(&file);
        if (!in.readNextStartElement() || in.qualifiedName() != QLatin1String("xbel")
            || in.attributes().value(QLatin1String("version")) != QLatin1String("1.0")) {
            qCWarning(VESK_CORE_LOG) << "The file is not an XBEL version 1.0 file.";
        } else {
            while (!in.atEnd()) {
                if (in.readNext() != QXmlStreamReader::StartElement || in.qualifiedName() != QLatin1String("bookmark")) {
                    continue;
                }
                const QXmlStreamAttributes attributes = in.attributes();
                const QStringRef href = attributes.value(QLatin1String("href"));
                if (href.isEmpty()) {
                    qCInfo(VESK_CORE_LOG) << "Invalid bookmark in" << path;
                    continue;
                }
                const QUrl url = QUrl::fromEncoded(href.toLatin1());
                // Skipped for this result only; the bookmark itself stays in the file.
                if (url.isLocalFile() && !QFile::exists(url.toLocalFile())) {
                    continue;
                }
                QDateTime latest;
                // The latest readable date of the three counts: modified at 10:00 and visited at
                // 12:00 gives 12:00. Missing or unreadable ones are passed over.
                for (const char *key : {"modified", "visited", "added"}) {
                    const QDateTime date = QDateTime::fromString(attributes.value(QLatin1String(key)).toString(), Qt::ISODate);
                    if (date.isValid() && (!latest.isValid() || date > latest)) {
                        latest = date;
                    }
                }
                record(url, latest, true);
            }
            // Bookmarks read before the damage have been recorded and remain in the result.
            if (in.hasError()) {
                qCWarning(VESK_CORE_LOG) << "Failed to read" << path << in.errorString();
            }
        }
    }

    // Read after the XBEL file, so a link's file time replaces the date found there only when it
    // is not older.
    const QStringList links = recentDocuments();
    for (const QString &link : links) {
        ZDesktopFile desktopFile(link);
        const QUrl url(desktopFile.readUrl(), QUrl::TolerantMode);
        if (url.isEmpty()) {
            continue;
        }
        record(url, QFileInfo(link).lastModified().toUTC(), false);
    }

    // Ascending by date: the most recently used URL comes last, the opposite of recentDocuments().
    std::stable_sort(order.begin(), order.end(), [&dates](const QUrl &a, const QUrl &b) {
        return dates.value(a) < dates.value(b);
    });
    return order;
}

void ZRecentDocument::add(const QUrl &url)
{
    // An empty group list lets updateXbel() choose a group from the MIME type.
    add(url, ownDesktopEntryName(), RecentDocumentGroups());
}

void ZRecentDocument::add(const QUrl &url, const RecentDocumentGroups &groups)
{
    add(url, ownDesktopEntryName(), groups);
}

void ZRecentDocument::add(const QUrl &url, const QString &desktopEntryName)
{
    add(url, desktopEntryName, RecentDocumentGroups());
}

// The other overloads end here. One time stamp is taken for the whole XBEL update, so the dates of
// the bookmark and of its application agree. A failure there is logged and the link file is
// written all the same.
void ZRecentDocument::add(const QUrl &url, const QString &desktopEntryName, const RecentDocumentGroups &groups)
{
    if (isTemporary(url)) {
        return;
    }
    if (!updateXbel(url, desktopEntryName, groups, timestamp())) {
        qCWarning(VESK_CORE_LOG) << "Failed to add to recently used bookmark file";
    }
    writeLink(url, desktopEntryName);
}

// The XBEL file is removed as a whole, so entries that other programs wrote to it go too.
void ZRecentDocument::clear()
{
    const QStringList links = recentDocuments();
    for (const QString &link : links) {
        QFile::remove(link);
    }
    QFile::remove(xbelPath());
}

// The default must match the one in writeLink(), which applies the limit. The value is returned as
// configured and can be zero or negative, which means that no links are written.
int ZRecentDocument::maximumItems()
{
    return recentConfig().readEntry("MaxEntries", 10);
}
