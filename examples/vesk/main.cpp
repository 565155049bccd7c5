// vesk: file operations from the command line, each one job of the core
// library run to its result. Arguments are URLs or local paths (relative
// ones to the current folder); a local path and its "file" URL are the
// same thing here. A local path names the file of exactly its bytes, also
// when they are no valid text.
//
//   vesk mkdir [-p] URL       make a folder; -p: with its missing parents,
//                             and no error when it exists
//   vesk rm URL               delete a file
//   vesk rm -r URL...         delete files and folders with all they hold
//   vesk rmdir URL            remove an empty folder
//   vesk cp [OPTIONS] SRC... DEST   copy files: onto DEST, or into DEST
//                             when it is an existing folder (needed for
//                             several sources); -r: folders too
//   vesk mv [OPTIONS] SRC... DEST   move files and folders the same way
//       --overwrite           replace existing files, write into folders
//       --resume              continue partial destinations (files only)
//       -v                    explain a failure in detail
//   vesk trash URL...         move to the trash; prints each item's trash URL
//   vesk ln -s TARGET LINK    make a symbolic link holding TARGET as given
//   vesk chmod MODE URL       set the permissions (octal MODE)
//   vesk stat URL             print the attributes, one per line
//   vesk ls [-R] [-a] [-l] URL   list a folder: -R with its subfolders,
//                             -a with hidden names, -l in the long form
//   vesk df URL               print the size and free space of the file system
//   vesk cat URL...           write the data of each URL to standard output
//   vesk put URL              write standard input to URL, replacing a file
//   vesk apps --type MIMETYPE print the applications for a MIME type or
//                             "x-scheme-handler/SCHEME", the preferred one
//                             first: storage id, a tab, the name
//   vesk recent               print the recently used documents, oldest
//                             first, one per line (local files as paths)
//   vesk recent --add URL [--app NAME]   record URL as opened by the
//                             application NAME (by default this program)
//
// Apart from what stat, ls, df and cat print, nothing is printed on
// success; cat, put, cp and mv show their progress on standard error, when
// it is a terminal, once a transfer takes longer than a second. A failed job prints its error text and
// the program exits with 1; a wrong command line prints the usage and
// exits with 2.

#include "commands.h"
#include "guimodule.h"
#include "copyjob.h"
#include "deletejob.h"
#include "filecopyjob.h"
#include "filesystemfreespacejob.h"
#include "listjob.h"
#include "mkdirjob.h"
#include "mkpathjob.h"
#include "plaindelegates.h"
#include "simplejob.h"
#include "statjob.h"
#include "terminalaskuser.h"
#include "transferjob.h"
#include "udsentry.h"
#include "vesk_global.h"
#include "veskerror.h"
#include "zcompositejob.h"
#include "zjobuidelegate.h"
#include "zrecentdocument.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace VeskCommands;

namespace
{
ZJob *makeChmod(const Arguments &arguments)
{
    bool ok = false;
    const int mode = arguments.at(0).toInt(&ok, 8);
    if (!ok || mode < 0 || mode > 07777) {
        printError(QStringLiteral("invalid mode '%1': expected an octal number up to 7777").arg(textOf(arguments.at(0))));
        return nullptr;
    }
    return Vesk::chmod(urlFromArgument(arguments.at(1)), mode);
}

// "mkdir [-p] URL": one folder, or with -p the folder and its missing parents.
ZJob *makeMkdir(const Arguments &arguments)
{
    if (arguments.size() == 2 && arguments.at(0) == "-p") {
        return Vesk::mkpath(urlFromArgument(arguments.at(1)));
    }
    if (arguments.size() == 1 && arguments.at(0) != "-p") {
        return Vesk::mkdir(urlFromArgument(arguments.at(0)));
    }
    printError(QStringLiteral("mkdir needs [-p] URL"));
    return nullptr;
}

// "rm URL" deletes one file; "rm -r URL..." files and folders with all they
// hold, in one delete job.
ZJob *makeRemove(const Arguments &arguments)
{
    Arguments paths;
    bool recursive = false;
    bool optionsEnded = false;
    for (const QByteArray &argument : arguments) {
        if (optionsEnded || !argument.startsWith('-') || argument == "-") {
            paths.append(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-r" || argument == "-R") {
            recursive = true;
        } else {
            printError(QStringLiteral("unknown option '%1' for rm").arg(textOf(argument)));
            return nullptr;
        }
    }
    if (!recursive) {
        if (paths.size() != 1) {
            printError(QStringLiteral("rm needs URL, or -r URL..."));
            return nullptr;
        }
        return Vesk::file_delete(urlFromArgument(paths.first()));
    }
    if (paths.isEmpty()) {
        printError(QStringLiteral("rm -r needs URL..."));
        return nullptr;
    }
    QList<QUrl> urls;
    for (const QByteArray &path : qAsConst(paths)) {
        urls.append(urlFromArgument(path));
    }
    return Vesk::del(urls);
}

ZJob *makeSymlink(const Arguments &arguments)
{
    if (arguments.at(0) != "-s") {
        printError(QStringLiteral("only symbolic links can be made: use 'ln -s TARGET LINK'"));
        return nullptr;
    }
    // The target is stored as it is written, relative or not.
    return Vesk::symlink(textOf(arguments.at(1)), urlFromArgument(arguments.at(2)));
}

// "stat", "ls" and "df": what the worker reports about a URL, printed.

QString fileTypeName(long long type)
{
    switch (type & S_IFMT) {
    case S_IFDIR:
        return QStringLiteral("folder");
    case S_IFREG:
        return QStringLiteral("file");
    case S_IFLNK:
        return QStringLiteral("symbolic link");
    case S_IFIFO:
        return QStringLiteral("pipe");
    case S_IFSOCK:
        return QStringLiteral("socket");
    case S_IFCHR:
        return QStringLiteral("character device");
    case S_IFBLK:
        return QStringLiteral("block device");
    }
    return QStringLiteral("unknown (%1)").arg(type);
}

// The letter ls shows for a file type, '-' for a plain file or an unknown one.
char typeLetter(long long type)
{
    switch (type & S_IFMT) {
    case S_IFLNK:
        return 'l';
    case S_IFDIR:
        return 'd';
    case S_IFIFO:
        return 'p';
    case S_IFSOCK:
        return 's';
    case S_IFCHR:
        return 'c';
    case S_IFBLK:
        return 'b';
    default:
        return '-';
    }
}

// The nine permission letters of @p access into text[1] to text[9], with the
// set-id and sticky bits where ls shows them; text[0] is the type's place.
void writePermissionLetters(char *text, long long access)
{
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) {
        text[i + 1] = (access & (0400 >> i)) ? letters[i] : '-';
    }
    const auto special = [&](int position, long long bit, char withExecute, char withoutExecute) {
        if (access & bit) {
            text[position] = text[position] == 'x' ? withExecute : withoutExecute;
        }
    };
    special(3, S_ISUID, 's', 'S');
    special(6, S_ISGID, 's', 'S');
    special(9, S_ISVTX, 't', 'T');
}

// "drwxr-xr-x": the type letter and the nine permission letters.
QString modeText(const Vesk::UDSEntry &entry)
{
    char text[11] = "----------";
    text[0] = entry.isLink() ? 'l' : typeLetter(entry.numberValue(Vesk::UDSEntry::UDS_FILE_TYPE, 0));
    writePermissionLetters(text, entry.numberValue(Vesk::UDSEntry::UDS_ACCESS, 0));
    return QString::fromLatin1(text);
}

QString entryFieldLine(const Vesk::UDSEntry &entry, uint field)
{
    using E = Vesk::UDSEntry;
    static const QHash<uint, QString> labels{
        {E::UDS_NAME, QStringLiteral("name")},
        {E::UDS_DISPLAY_NAME, QStringLiteral("display name")},
        {E::UDS_FILE_TYPE, QStringLiteral("type")},
        {E::UDS_SIZE, QStringLiteral("size")},
        {E::UDS_RECURSIVE_SIZE, QStringLiteral("size of contents")},
        {E::UDS_ACCESS, QStringLiteral("permissions")},
        {E::UDS_USER, QStringLiteral("owner")},
        {E::UDS_GROUP, QStringLiteral("group")},
        {E::UDS_MODIFICATION_TIME, QStringLiteral("modified")},
        {E::UDS_ACCESS_TIME, QStringLiteral("accessed")},
        {E::UDS_CREATION_TIME, QStringLiteral("created")},
        {E::UDS_LINK_DEST, QStringLiteral("link target")},
        {E::UDS_LOCAL_PATH, QStringLiteral("local path")},
        {E::UDS_URL, QStringLiteral("url")},
        {E::UDS_TARGET_URL, QStringLiteral("target url")},
        {E::UDS_MIME_TYPE, QStringLiteral("MIME type")},
        {E::UDS_GUESSED_MIME_TYPE, QStringLiteral("guessed MIME type")},
        {E::UDS_DISPLAY_TYPE, QStringLiteral("display type")},
        {E::UDS_ICON_NAME, QStringLiteral("icon")},
        {E::UDS_ICON_OVERLAY_NAMES, QStringLiteral("icon overlays")},
        {E::UDS_COMMENT, QStringLiteral("comment")},
        {E::UDS_HIDDEN, QStringLiteral("hidden")},
        {E::UDS_DEVICE_ID, QStringLiteral("device")},
        {E::UDS_INODE, QStringLiteral("inode")},
        {E::UDS_EXTENDED_ACL, QStringLiteral("extended ACL")},
        {E::UDS_ACL_STRING, QStringLiteral("ACL")},
        {E::UDS_DEFAULT_ACL_STRING, QStringLiteral("default ACL")},
        {E::UDS_XML_PROPERTIES, QStringLiteral("XML properties")},
    };
    const QString label = labels.value(field, QStringLiteral("field %1").arg(field & 0xffffff));
    QString value;
    if (field == E::UDS_FILE_TYPE) {
        value = fileTypeName(entry.numberValue(field));
    } else if (field == E::UDS_ACCESS) {
        value = QStringLiteral("%1 (%2)").arg(entry.numberValue(field) & 07777, 4, 8, QLatin1Char('0')).arg(modeText(entry).mid(1));
    } else if ((field & E::UDS_TIME) == E::UDS_TIME) {
        value = QDateTime::fromSecsSinceEpoch(entry.numberValue(field)).toString(Qt::ISODate);
    } else if (field & E::UDS_NUMBER) {
        value = QString::number(entry.numberValue(field));
    } else {
        value = entry.stringValue(field);
    }
    return label + QStringLiteral(": ") + value;
}

ZJob *makeStat(const Arguments &arguments)
{
    Vesk::StatJob *job = Vesk::stat(urlFromArgument(arguments.at(0)), Vesk::HideProgress);
    QObject::connect(job, &ZJob::result, [job] {
        if (job->error()) {
            return;
        }
        const Vesk::UDSEntry entry = job->statResult();
        const QVector<uint> fields = entry.fields();
        for (uint field : fields) {
            std::printf("%s\n", qPrintable(entryFieldLine(entry, field)));
        }
    });
    return job;
}

// What "ls" writes goes through one buffer, written out in large pieces,
// instead of a formatted write per line.
class OutputBuffer
{
public:
    ~OutputBuffer()
    {
        flush();
    }

    // A line as printf("%s\n") with qPrintable() would write it: in the
    // locale's encoding, cut at a NUL.
    void appendLine(const QString &text)
    {
        const QByteArray bytes = text.toLocal8Bit();
        m_buffer.append(bytes.constData(), int(qstrlen(bytes.constData())));
        m_buffer.append('\n');
        if (m_buffer.size() >= 1 << 16) {
            flush();
        }
    }

    void flush()
    {
        if (!m_buffer.isEmpty()) {
            std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), stdout);
            m_buffer.clear();
        }
    }

private:
    QByteArray m_buffer;
};

// One line of "ls -l": what it prints and no more, so that a large
// listing does not keep every entry whole until it is sorted.
struct LongRow {
    QString name;
    QString permissions;
    QString user;
    QString group;
    QString size;
    QString modified;
    // The name, with " -> target" for a link.
    QString shown;
};

// "drwxr-xr-x" with the set-id and sticky letters and "+" for an ACL;
// empty when the entry has no permissions.
QString permissionsText(const Vesk::UDSEntry &entry, bool isLink)
{
    const ushort unknown = 0xFFFF;
    const ushort permissions = ushort(entry.numberValue(Vesk::UDSEntry::UDS_ACCESS, unknown));
    if (permissions == unknown) {
        return QString();
    }
    const ushort fileMode = ushort(entry.numberValue(Vesk::UDSEntry::UDS_FILE_TYPE, unknown));
    char text[12] = "----------";
    // A link shows as one only when the listing says so.
    if (isLink) {
        text[0] = 'l';
    } else if (fileMode != unknown && (fileMode & S_IFMT) != S_IFLNK) {
        text[0] = typeLetter(fileMode);
    }
    writePermissionLetters(text, permissions);
    if (entry.contains(Vesk::UDSEntry::UDS_EXTENDED_ACL)) {
        text[10] = '+';
    }
    return QString::fromLatin1(text);
}

// The columns of "ls -l" for one entry, from what the entry holds: a value
// it lacks stays empty (a size, 0), also for a local file, whose folder
// would otherwise be stat'ed in its place.
class LongRowMaker
{
public:
    LongRow make(const Vesk::UDSEntry &entry)
    {
        using E = Vesk::UDSEntry;
        LongRow row;
        row.name = entry.stringValue(E::UDS_NAME);
        const QString linkDest = entry.stringValue(E::UDS_LINK_DEST);
        const bool isLink = !linkDest.isEmpty();
        row.permissions = shared(permissionsText(entry, isLink), m_permissions);
        row.user = entry.stringValue(E::UDS_USER);
        row.group = entry.stringValue(E::UDS_GROUP);
        const long long size = entry.numberValue(E::UDS_SIZE, -1);
        row.size = QString::number(size == -1 ? Vesk::filesize_t(0) : Vesk::filesize_t(size));
        if (entry.contains(E::UDS_MODIFICATION_TIME)) {
            row.modified = timeText(entry.numberValue(E::UDS_MODIFICATION_TIME, 0));
        }
        row.shown = isLink ? row.name + QStringLiteral(" -> ") + linkDest : row.name;
        return row;
    }

private:
    // The same text shares one buffer.
    static QString shared(const QString &text, QString &last)
    {
        if (text != last) {
            last = text;
        }
        return last;
    }

    // Files of a folder mostly share a few times, and each local time
    // costs the C library a look at the time zone file.
    QString timeText(long long seconds)
    {
        auto it = m_times.constFind(seconds);
        if (it == m_times.cend()) {
            if (m_times.size() >= 4096) {
                m_times.clear();
            }
            it = m_times.insert(seconds, QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        }
        return *it;
    }

    QString m_permissions;
    QHash<long long, QString> m_times;
};

// "drwxr-xr-x  owner  group  size  modified  name", the columns as wide as
// the widest value, sizes on the right as in ls.
void printLongListing(const QVector<LongRow> &rows)
{
    int widths[5] = {0, 0, 0, 0, 0};
    for (const LongRow &row : rows) {
        widths[0] = qMax(widths[0], row.permissions.size());
        widths[1] = qMax(widths[1], row.user.size());
        widths[2] = qMax(widths[2], row.group.size());
        widths[3] = qMax(widths[3], row.size.size());
        widths[4] = qMax(widths[4], row.modified.size());
    }
    OutputBuffer out;
    QString line;
    const auto left = [&line](const QString &text, int width) {
        line += text;
        line += QString(width - text.size() + 1, QLatin1Char(' '));
    };
    for (const LongRow &row : rows) {
        line.clear();
        left(row.permissions, widths[0]);
        left(row.user, widths[1]);
        left(row.group, widths[2]);
        line += QString(widths[3] - row.size.size(), QLatin1Char(' '));
        line += row.size;
        line += QLatin1Char(' ');
        left(row.modified, widths[4]);
        line += row.shown;
        out.appendLine(line);
    }
}

ZJob *makeList(const Arguments &arguments)
{
    bool recursive = false;
    bool all = false;
    bool longForm = false;
    QByteArray target;
    for (const QByteArray &argument : arguments) {
        if (argument.size() > 1 && argument.startsWith('-') && target.isEmpty()) {
            for (const char option : argument.mid(1)) {
                if (option == 'R') {
                    recursive = true;
                } else if (option == 'a') {
                    all = true;
                } else if (option == 'l') {
                    longForm = true;
                } else {
                    printError(QStringLiteral("unknown option '-%1' for ls").arg(QLatin1Char(option)));
                    return nullptr;
                }
            }
        } else if (target.isEmpty()) {
            target = argument;
        } else {
            printError(QStringLiteral("ls takes one URL"));
            return nullptr;
        }
    }
    if (target.isEmpty()) {
        printError(QStringLiteral("ls needs a URL"));
        return nullptr;
    }
    const QUrl url = urlFromArgument(target);
    Vesk::ListJob *job = recursive ? Vesk::listRecursive(url, Vesk::HideProgress, all) : Vesk::listDir(url, Vesk::HideProgress, all);
    if (!longForm) {
        // Names and types come with the folder itself; a stat of every
        // entry would be most of the work, for nothing printed.
        job->addMetaData(QStringLiteral("statDetails"), QString::number(int(Vesk::StatNoDetails)));
    }
    QObject::connect(job, &Vesk::ListJob::subError, [](Vesk::ListJob *, Vesk::ListJob *failed) {
        printError(failed->errorString());
    });
    // Sorted by name, so that the output does not depend on the worker's
    // order; a recursive listing's paths come right after their folders.
    // Each entry's key is taken once, as it arrives.
    if (longForm) {
        auto *rows = new QVector<LongRow>;
        auto *maker = new LongRowMaker;
        QObject::connect(job, &Vesk::ListJob::entries, [rows, maker](Vesk::Job *, const Vesk::UDSEntryList &entries) {
            for (const Vesk::UDSEntry &entry : entries) {
                rows->append(maker->make(entry));
            }
        });
        QObject::connect(job, &ZJob::result, [rows, maker] {
            std::sort(rows->begin(), rows->end(), [](const LongRow &a, const LongRow &b) {
                return a.name < b.name;
            });
            printLongListing(*rows);
            delete rows;
            delete maker;
        });
        return job;
    }
    auto *names = new QVector<QString>;
    QObject::connect(job, &Vesk::ListJob::entries, [names](Vesk::Job *, const Vesk::UDSEntryList &entries) {
        for (const Vesk::UDSEntry &entry : entries) {
            names->append(entry.stringValue(Vesk::UDSEntry::UDS_NAME));
        }
    });
    QObject::connect(job, &ZJob::result, [names] {
        std::sort(names->begin(), names->end());
        OutputBuffer out;
        for (const QString &name : qAsConst(*names)) {
            out.appendLine(name);
        }
        delete names;
    });
    return job;
}

ZJob *makeFreeSpace(const Arguments &arguments)
{
    Vesk::FileSystemFreeSpaceJob *job = Vesk::fileSystemFreeSpace(urlFromArgument(arguments.at(0)));
    QObject::connect(job,
                     qOverload<Vesk::Job *, Vesk::filesize_t, Vesk::filesize_t>(&Vesk::FileSystemFreeSpaceJob::result),
                     [job](Vesk::Job *, Vesk::filesize_t size, Vesk::filesize_t available) {
                         if (job->error()) {
                             return;
                         }
                         std::printf("size: %llu (%s)\n", size, qPrintable(Vesk::convertSize(size)));
                         std::printf("available: %llu (%s)\n", available, qPrintable(Vesk::convertSize(available)));
                     });
    return job;
}

// "cat" and "put": data streamed through transfer jobs, never held whole.

// Shows "12.5 MiB, 48.2 MiB/s" (with the percentage when the size is known)
// on standard error, from the second second of a transfer on, when
// standard error is a terminal.
class ProgressLine
{
public:
    explicit ProgressLine(ZJob *job)
        : m_job(job)
    {
        if (!isatty(STDERR_FILENO)) {
            return;
        }
        m_clock.start();
        m_timer.setInterval(250);
        QObject::connect(&m_timer, &QTimer::timeout, job, [this] {
            show();
        });
        QTimer::singleShot(1000, job, [this] {
            show();
            m_timer.start();
        });
        QObject::connect(job, &ZJob::finished, job, [this] {
            m_timer.stop();
            if (m_shown) {
                show();
                std::fputc('\n', stderr);
            }
        });
    }

    void add(qint64 bytes)
    {
        m_bytes += bytes;
    }

private:
    void show()
    {
        const qint64 elapsed = qMax<qint64>(1, m_clock.elapsed());
        QString line = Vesk::convertSize(quint64(m_bytes));
        const qulonglong total = m_job->totalAmount(ZJob::Bytes);
        if (total > 0) {
            line += QStringLiteral(" of %1 (%2%)").arg(Vesk::convertSize(total)).arg(qMin<qulonglong>(100, quint64(m_bytes) * 100 / total));
        }
        line += QStringLiteral(", %1/s").arg(Vesk::convertSize(quint64(m_bytes * 1000 / elapsed)));
        std::fprintf(stderr, "\r%-60s", qPrintable(line));
        m_shown = true;
    }

    ZJob *m_job;
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_bytes = 0;
    bool m_shown = false;
};

// Runs jobs one after another; the first failure ends it with that job's
// error.
class SequenceJob : public ZCompositeJob
{
public:
    explicit SequenceJob(QList<std::function<ZJob *()>> steps)
        : m_steps(std::move(steps))
    {
        QTimer::singleShot(0, this, [this] {
            next();
        });
    }

    void start() override
    {
    }

    QString errorString() const override
    {
        return m_errorString;
    }

protected:
    void slotResult(ZJob *job) override
    {
        m_errorString = job->errorString();
        ZCompositeJob::slotResult(job);
        if (!error()) {
            next();
        }
    }

private:
    void next()
    {
        if (m_steps.isEmpty()) {
            emitResult();
            return;
        }
        addSubjob(m_steps.takeFirst()());
    }

    QList<std::function<ZJob *()>> m_steps;
    QString m_errorString;
};

ZJob *makeGet(const QUrl &url)
{
    Vesk::TransferJob *job = Vesk::get(url, Vesk::NoReload, Vesk::HideProgress);
    auto *progress = new ProgressLine(job);
    QObject::connect(job, &Vesk::TransferJob::data, [progress](Vesk::Job *, const QByteArray &data) {
        if (std::fwrite(data.constData(), 1, size_t(data.size()), stdout) != size_t(data.size())) {
            printError(QStringLiteral("cannot write to standard output"));
            std::exit(1);
        }
        progress->add(data.size());
    });
    QObject::connect(job, &QObject::destroyed, [progress] {
        std::fflush(stdout);
        delete progress;
    });
    return job;
}

ZJob *makeCat(const Arguments &arguments)
{
    if (arguments.isEmpty()) {
        printError(QStringLiteral("cat needs a URL"));
        return nullptr;
    }
    QList<std::function<ZJob *()>> steps;
    for (const QByteArray &argument : arguments) {
        const QUrl url = urlFromArgument(argument);
        steps.append([url] {
            return makeGet(url);
        });
    }
    return new SequenceJob(steps);
}

ZJob *makePut(const Arguments &arguments)
{
    Vesk::TransferJob *job = Vesk::put(urlFromArgument(arguments.at(0)), -1, Vesk::Overwrite | Vesk::HideProgress);
    auto *progress = new ProgressLine(job);
    // Each request of the worker gets what standard input has, up to a
    // megabyte; an empty chunk at the end of the input ends the file.
    QObject::connect(job, &Vesk::TransferJob::dataReq, [progress](Vesk::Job *, QByteArray &chunk) {
        chunk.resize(1024 * 1024);
        ssize_t count;
        do {
            count = ::read(STDIN_FILENO, chunk.data(), size_t(chunk.size()));
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            printError(QStringLiteral("cannot read standard input: %1").arg(QString::fromLocal8Bit(strerror(errno))));
            std::exit(1);
        }
        chunk.resize(int(count));
        progress->add(count);
    });
    QObject::connect(job, &QObject::destroyed, [progress] {
        delete progress;
    });
    return job;
}

// "cp" and "mv": one file copy job per source, which takes the cheapest
// way the protocols allow (a rename, a copy on one worker, or the data
// pumped between two workers).

// The rich text of a detailed error as lines for a terminal.
QString plainText(QString rich)
{
    rich.replace(QStringLiteral("<li>"), QStringLiteral("\n  - "));
    rich.replace(QRegularExpression(QStringLiteral("</p>|<br */?>|</ul>")), QStringLiteral("\n"));
    rich.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    rich.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    rich.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    rich.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    rich.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    rich.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    rich.replace(QRegularExpression(QStringLiteral("\n{2,}")), QStringLiteral("\n"));
    return rich.trimmed();
}

// The URL in @p folder of the item named as the last part of @p source,
// joined in encoded form: a name of bytes that are no text keeps them.
QUrl childUrl(const QUrl &folder, const QUrl &source)
{
    const QString sourcePath = source.adjusted(QUrl::StripTrailingSlash).path(QUrl::FullyEncoded);
    QUrl url = folder.adjusted(QUrl::StripTrailingSlash);
    // A root folder keeps its slash: "trash:/" and "/" take no second one.
    QString folderPath = url.path(QUrl::FullyEncoded);
    if (!folderPath.endsWith(QLatin1Char('/'))) {
        folderPath += QLatin1Char('/');
    }
    url.setPath(folderPath + sourcePath.mid(sourcePath.lastIndexOf(QLatin1Char('/')) + 1), QUrl::TolerantMode);
    return url;
}

struct FileTransfer {
    bool move = false;
    bool verbose = false;
    // How conflicts of a tree transfer are settled: asked on the terminal
    // (-i), skipped, given free names, or folders written into.
    bool interactive = false;
    bool skipExisting = false;
    bool autoRename = false;
    bool merge = false;
    Vesk::JobFlags flags = Vesk::HideProgress;
    QList<QUrl> sources;
    QUrl destination;
};

// Stats the destination; then copies or moves each source into it when it
// is an existing folder, else the one source onto it. The first failure
// ends it.
class FileTransferJob : public ZCompositeJob
{
public:
    explicit FileTransferJob(FileTransfer transfer)
        : m_transfer(std::move(transfer))
    {
        QTimer::singleShot(0, this, [this] {
            m_stat = Vesk::statDetails(m_transfer.destination, Vesk::StatJob::DestSide, Vesk::StatBasic | Vesk::StatResolveSymlink, Vesk::HideProgress);
            addSubjob(m_stat);
        });
    }

    void start() override
    {
    }

    QString errorString() const override
    {
        return m_errorString;
    }

protected:
    void slotResult(ZJob *job) override
    {
        removeSubjob(job);
        if (job == m_stat) {
            m_stat = nullptr;
            planTargets(static_cast<Vesk::StatJob *>(job));
        } else if (job->error()) {
            auto *failed = static_cast<Vesk::FileCopyJob *>(job);
            m_errorString = failed->errorString();
            if (m_transfer.verbose) {
                const QUrl source = failed->srcUrl();
                const QStringList details = failed->detailedErrorStrings(&source);
                m_errorString += QLatin1Char('\n') + details.value(0) + QLatin1Char('\n') + plainText(details.value(2));
            }
            fail(job->error(), job->errorText());
            return;
        }
        if (error()) {
            return;
        }
        next();
    }

private:
    void fail(int code, const QString &text)
    {
        setError(code);
        setErrorText(text);
        emitResult();
    }

    void planTargets(Vesk::StatJob *stat)
    {
        const bool intoFolder = !stat->error() && stat->statResult().isDir();
        if (!intoFolder && m_transfer.sources.size() > 1) {
            m_errorString = QStringLiteral("'%1' is not a folder; several sources go into a folder").arg(m_transfer.destination.toDisplayString(QUrl::PreferLocalFile));
            fail(stat->error() ? stat->error() : int(Vesk::ERR_IS_FILE), m_transfer.destination.toDisplayString());
            return;
        }
        if (!intoFolder && stat->error() && stat->error() != Vesk::ERR_DOES_NOT_EXIST) {
            m_errorString = stat->errorString();
            fail(stat->error(), stat->errorText());
            return;
        }
        for (const QUrl &source : qAsConst(m_transfer.sources)) {
            if (!intoFolder) {
                m_targets.append({source, m_transfer.destination});
                continue;
            }
            const QString name = source.adjusted(QUrl::StripTrailingSlash).fileName();
            if (name.isEmpty()) {
                m_errorString = QStringLiteral("cannot tell the file name of '%1'").arg(source.toDisplayString());
                fail(Vesk::ERR_MALFORMED_URL, source.toDisplayString());
                return;
            }
            m_targets.append({source, childUrl(m_transfer.destination, source)});
        }
    }

    void next()
    {
        if (m_targets.isEmpty()) {
            emitResult();
            return;
        }
        const QPair<QUrl, QUrl> target = m_targets.takeFirst();
        Vesk::FileCopyJob *job = m_transfer.move ? Vesk::file_move(target.first, target.second, -1, m_transfer.flags)
                                                 : Vesk::file_copy(target.first, target.second, -1, m_transfer.flags);
        auto *progress = new ProgressLine(job);
        auto *reported = new qulonglong(0);
        QObject::connect(job, &ZJob::processedSize, job, [progress, reported](ZJob *, qulonglong size) {
            // A fallback to another way of copying starts over at 0.
            progress->add(qint64(size) - qint64(*reported));
            *reported = size;
        });
        QObject::connect(job, &QObject::destroyed, [progress, reported] {
            delete progress;
            delete reported;
        });
        addSubjob(job);
    }

    FileTransfer m_transfer;
    Vesk::StatJob *m_stat = nullptr;
    QList<QPair<QUrl, QUrl>> m_targets;
    QString m_errorString;
};

// "cp" and "mv" of whole trees: one copy job for all sources. cp copies a
// folder only with -r; mv renames where it can and moves trees otherwise.
class TreeTransferJob : public ZCompositeJob
{
public:
    TreeTransferJob(FileTransfer transfer, bool recursive)
        : m_transfer(std::move(transfer))
        , m_recursive(recursive)
    {
        QTimer::singleShot(0, this, [this] {
            next();
        });
    }

    void start() override
    {
    }

    QString errorString() const override
    {
        return m_errorString;
    }

protected:
    void slotResult(ZJob *job) override
    {
        if (job->error()) {
            m_errorString = job->errorString();
            if (m_transfer.verbose) {
                if (auto *failed = qobject_cast<Vesk::Job *>(job)) {
                    const QStringList details = failed->detailedErrorStrings();
                    m_errorString += QLatin1Char('\n') + details.value(0) + QLatin1Char('\n') + plainText(details.value(2));
                }
            }
        } else if (auto *stat = qobject_cast<Vesk::StatJob *>(job); stat && stat->statResult().isDir() && !stat->statResult().isLink()) {
            m_errorString = QStringLiteral("'%1' is a folder; cp copies folders with -r").arg(stat->url().toDisplayString(QUrl::PreferLocalFile));
            removeSubjob(job);
            setError(Vesk::ERR_IS_FOLDER);
            setErrorText(stat->url().toDisplayString());
            emitResult();
            return;
        }
        ZCompositeJob::slotResult(job);
        if (!error() && job != m_copy) {
            next();
        } else if (!error()) {
            emitResult();
        }
    }

private:
    void next()
    {
        // Without -r every source is stated first: a folder stops cp.
        if (!m_transfer.move && !m_recursive && m_checked < m_transfer.sources.size()) {
            addSubjob(Vesk::statDetails(m_transfer.sources.at(m_checked++), Vesk::StatJob::SourceSide, Vesk::StatBasic, Vesk::HideProgress));
            return;
        }
        Vesk::CopyJob *copy = m_transfer.move ? Vesk::move(m_transfer.sources, m_transfer.destination, m_transfer.flags)
                                              : Vesk::copy(m_transfer.sources, m_transfer.destination, m_transfer.flags);
        // Only what was asked for: the setters would also clear what
        // --overwrite has set.
        if (m_transfer.skipExisting) {
            copy->setAutoSkip(true);
        }
        if (m_transfer.autoRename) {
            copy->setAutoRename(true);
        }
        if (m_transfer.merge) {
            copy->setWriteIntoExistingDirectories(true);
        }
        // A plain delegate: a handler of the default one would be found
        // first. With -i its only child asks on the terminal; without, a
        // conflict fails with its text.
        auto *delegate = new ZJobUiDelegate;
        copy->setUiDelegate(delegate);
        if (m_transfer.interactive) {
            new TerminalAskUser(delegate);
        }
        m_copy = copy;
        QObject::connect(m_copy, &ZJob::warning, this, [](ZJob *, const QString &text) {
            printError(text);
        });
        auto *progress = new ProgressLine(m_copy);
        auto *reported = new qulonglong(0);
        QObject::connect(m_copy, static_cast<void (ZJob::*)(ZJob *, ZJob::Unit, qulonglong)>(&ZJob::processedAmount), m_copy, [progress, reported](ZJob *, ZJob::Unit unit, qulonglong amount) {
            if (unit == ZJob::Bytes) {
                progress->add(qint64(amount) - qint64(*reported));
                *reported = amount;
            }
        });
        QObject::connect(m_copy, &QObject::destroyed, [progress, reported] {
            delete progress;
            delete reported;
        });
        addSubjob(m_copy);
    }

    FileTransfer m_transfer;
    bool m_recursive;
    int m_checked = 0;
    ZJob *m_copy = nullptr;
    QString m_errorString;
};

ZJob *makeFileTransfer(const Arguments &arguments, bool move)
{
    FileTransfer transfer;
    transfer.move = move;
    Arguments paths;
    bool optionsEnded = false;
    bool recursive = false;
    for (const QByteArray &argument : arguments) {
        if (optionsEnded || !argument.startsWith('-') || argument == "-") {
            paths.append(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--overwrite") {
            transfer.flags |= Vesk::Overwrite;
        } else if (argument == "--resume") {
            transfer.flags |= Vesk::Resume;
        } else if (argument == "-v") {
            transfer.verbose = true;
        } else if (argument == "-i") {
            transfer.interactive = true;
        } else if (argument == "--skip-existing") {
            transfer.skipExisting = true;
        } else if (argument == "--auto-rename") {
            transfer.autoRename = true;
        } else if (argument == "--merge") {
            transfer.merge = true;
        } else if (!move && (argument == "-r" || argument == "-R")) {
            recursive = true;
        } else {
            printError(QStringLiteral("unknown option '%1' for %2").arg(textOf(argument), move ? QStringLiteral("mv") : QStringLiteral("cp")));
            return nullptr;
        }
    }
    if (paths.size() < 2) {
        printError(QStringLiteral("%1 needs SRC... DEST").arg(move ? QStringLiteral("mv") : QStringLiteral("cp")));
        return nullptr;
    }
    transfer.destination = urlFromArgument(paths.takeLast());
    for (const QByteArray &path : qAsConst(paths)) {
        transfer.sources.append(urlFromArgument(path));
    }
    // Continuing a partial destination is a matter of single files.
    if (transfer.flags & Vesk::Resume) {
        if (transfer.interactive || transfer.skipExisting || transfer.autoRename || transfer.merge) {
            printError(QStringLiteral("--resume goes with none of -i, --skip-existing, --auto-rename and --merge"));
            return nullptr;
        }
        return new FileTransferJob(transfer);
    }
    return new TreeTransferJob(transfer, recursive);
}

// "trash URL...": each item to the trash, printing where it landed.
ZJob *makeTrash(const Arguments &arguments)
{
    if (arguments.isEmpty()) {
        printError(QStringLiteral("trash needs URL..."));
        return nullptr;
    }
    QList<QUrl> urls;
    for (const QByteArray &argument : arguments) {
        urls.append(urlFromArgument(argument));
    }
    Vesk::CopyJob *job = Vesk::trash(urls, Vesk::HideProgress);
    QObject::connect(job, &ZJob::warning, job, [](ZJob *, const QString &text) {
        printError(text);
    });
    QObject::connect(job, &Vesk::CopyJob::copyingDone, job, [](Vesk::Job *, const QUrl &, const QUrl &to) {
        std::printf("%s\n", to.toString().toUtf8().constData());
        std::fflush(stdout);
    });
    return job;
}

// Work this program does itself rather than through a worker, run on the
// next turn of the event loop like any job, what it printed flushed.
class LocalJob : public ZJob
{
public:
    explicit LocalJob(std::function<void()> work)
    {
        QTimer::singleShot(0, this, [this, work = std::move(work)] {
            work();
            if (std::fflush(stdout) != 0) {
                setError(UserDefinedError);
                setErrorText(QStringLiteral("cannot write to standard output"));
            }
            emitResult();
        });
    }

    void start() override
    {
    }
};

// Lists the recently used documents, or records one.
void recentDocuments(const QUrl &add, const QString &application)
{
    if (!add.isEmpty()) {
        ZRecentDocument::add(add, application.isEmpty() ? QCoreApplication::applicationName() : application);
        return;
    }
    const QList<QUrl> urls = ZRecentDocument::recentUrls();
    for (const QUrl &url : urls) {
        const QByteArray line = url.isLocalFile() ? QFile::encodeName(url.toLocalFile()) : url.toString().toUtf8();
        std::printf("%s\n", line.constData());
    }
}

ZJob *makeRecent(const Arguments &arguments)
{
    if (arguments.isEmpty()) {
        return new LocalJob([] {
            recentDocuments(QUrl(), QString());
        });
    }
    const bool withApp = arguments.size() == 4 && arguments.at(2) == "--app" && !arguments.at(3).isEmpty();
    if (arguments.at(0) != "--add" || (arguments.size() != 2 && !withApp)) {
        printError(QStringLiteral("recent takes no arguments, or --add URL [--app NAME]"));
        return nullptr;
    }
    const QUrl url = urlFromArgument(arguments.at(1));
    if (!url.isValid() || url.isEmpty()) {
        printError(QStringLiteral("not a URL: %1").arg(textOf(arguments.at(1))));
        return nullptr;
    }
    const QString application = withApp ? textOf(arguments.at(3)) : QString();
    return new LocalJob([url, application] {
        recentDocuments(url, application);
    });
}

const Command s_commands[] = {
    {"mkdir", "[-p] URL", "make a folder (-p with its missing parents)", -1, makeMkdir},
    {"rm", "[-r] URL...", "delete a file (-r files and folders with their contents)", -1, makeRemove},
    {"rmdir", "URL", "remove an empty folder", 1, [](const Arguments &a) { return Vesk::rmdir(urlFromArgument(a.at(0))); }},
    {"cp", "[-r] [-i] [--overwrite] [--skip-existing] [--auto-rename] [--merge] [--resume] [-v] SRC... DEST", "copy files (-r and folders) onto DEST or into the folder DEST; -i asks about each conflict", -1, [](const Arguments &a) {
         return makeFileTransfer(a, false);
     }},
    {"mv", "[-i] [--overwrite] [--skip-existing] [--auto-rename] [--merge] [--resume] [-v] SRC... DEST", "move files and folders onto DEST or into the folder DEST; -i asks about each conflict", -1, [](const Arguments &a) {
         return makeFileTransfer(a, true);
     }},
    {"trash", "URL...", "move to the trash, printing where each item landed", -1, makeTrash},
    {"ln", "-s TARGET LINK", "make LINK a symbolic link to TARGET", 3, makeSymlink},
    {"chmod", "MODE URL", "set the permissions to the octal MODE", 2, makeChmod},
    {"stat", "URL", "print the attributes of URL", 1, makeStat},
    {"ls", "[-R] [-a] [-l] URL", "list a folder (-R below it too, -a hidden names, -l long)", -1, makeList},
    {"df", "URL", "print the size and free space of the file system", 1, makeFreeSpace},
    {"cat", "URL...", "write the data of each URL to standard output", -1, makeCat},
    {"put", "URL", "write standard input to URL, replacing a file", 1, makePut},
    {"recent", "[--add URL [--app NAME]]", "print the recent documents, oldest first, or record one", -1, makeRecent},
};

const Command *findClientCommand(const QString &name)
{
    for (const Command &command : registeredCommands()) {
        if (name == QLatin1String(command.name)) {
            return &command;
        }
    }
    for (const Command &command : s_commands) {
        if (name == QLatin1String(command.name)) {
            return &command;
        }
    }
    return nullptr;
}

// The registered commands of the client and of the gui module, in the
// order of their files; the module's only where the client has no command
// of the name.
std::vector<const Command *> registeredCommandList()
{
    std::vector<const Command *> commands;
    for (const Command &command : registeredCommands()) {
        commands.push_back(&command);
    }
    if (const GuiModule *module = guiModule()) {
        for (const Command &command : module->commands()) {
            if (!findClientCommand(QLatin1String(command.name))) {
                commands.push_back(&command);
            }
        }
        std::stable_sort(commands.begin(), commands.end(), [](const Command *a, const Command *b) {
            return std::strcmp(a->source, b->source) < 0;
        });
    }
    return commands;
}

void printUsage()
{
    std::fprintf(stderr, "usage: vesk COMMAND ARGUMENTS...\n\ncommands:\n");
    const std::vector<const Command *> registered = registeredCommandList();
    std::vector<const Command *> commands;
    for (const Command &command : s_commands) {
        if (std::none_of(registered.begin(), registered.end(), [&command](const Command *other) {
                return qstrcmp(other->name, command.name) == 0;
            })) {
            commands.push_back(&command);
        }
    }
    commands.insert(commands.end(), registered.begin(), registered.end());
    for (const Command *command : commands) {
        const QString synopsis = QStringLiteral("%1 %2").arg(QLatin1String(command->name), QLatin1String(command->arguments));
        std::fprintf(stderr, "  %-24s %s\n", qPrintable(synopsis), command->description);
    }
    QString error;
    if (!guiModule(&error)) {
        printError(QStringLiteral("the commands that use the gui libraries are missing: %1").arg(error));
    }
}

// A command of the client itself, or else one of the gui module, which is
// loaded only then.
const Command *findCommand(const QString &name)
{
    if (const Command *command = findClientCommand(name)) {
        return command;
    }
    if (const GuiModule *module = guiModule()) {
        for (const Command &command : module->commands()) {
            if (name == QLatin1String(command.name)) {
                return &command;
            }
        }
    }
    return nullptr;
}

int runJob(ZJob *job)
{
    if (job->exec()) {
        return 0;
    }
    printError(job->errorString());
    return 1;
}
}

int main(int argc, char **argv)
{
    // The command decides which application object it runs on, so it is
    // looked up before there is one: its name is plain text.
    const Command *command = argc > 1 ? findCommand(QString::fromLocal8Bit(argv[1])) : nullptr;
    std::unique_ptr<QCoreApplication> app;
    if (command && command->needsGui) {
        // Only the module links the widgets library.
        QString error;
        const GuiModule *module = guiModule(&error);
        if (!module) {
            printError(QStringLiteral("%1 needs the gui libraries, whose module cannot be loaded: %2").arg(QLatin1String(command->name), error));
            return 1;
        }
        app.reset(module->makeApplication(argc, argv));
    } else {
        app.reset(new QCoreApplication(argc, argv));
    }
    installPlainJobUiDelegates();
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QByteArray(argv[i]));
    }
    if (arguments.isEmpty()) {
        printUsage();
        return 2;
    }
    const QString name = textOf(arguments.takeFirst());
    if (!command) {
        QString error;
        if (!guiModule(&error)) {
            // It may well be one of the module's: not a wrong command line.
            printError(QStringLiteral("unknown command '%1', or one that uses the gui libraries, whose module cannot be loaded: %2").arg(name, error));
            return 1;
        }
        printError(QStringLiteral("unknown command '%1'").arg(name));
        printUsage();
        return 2;
    }
    if (command->argumentCount >= 0 && arguments.size() != command->argumentCount) {
        std::fprintf(stderr, "usage: vesk %s %s\n", command->name, command->arguments);
        return 2;
    }
    ZJob *job = command->makeJob(arguments);
    if (!job) {
        return 2;
    }
    return runJob(job);
}
