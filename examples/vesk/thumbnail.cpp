// "thumbnail": previews of files through the preview job, cached in the
// shared thumbnail cache as any application's would be.

#include "commands.h"

#include "previewjob.h"
#include "zcompositejob.h"
#include "zfileitem.h"

#include <QHash>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace VeskCommands
{
namespace
{
// One line per file, in the order the job reports them: the size of the
// preview in pixels, or "failed". Any failure makes the command fail.
class ThumbnailsJob : public ZCompositeJob
{
public:
    // Both lists run in parallel: names.at(i) is the argument that urls.at(i) was made from. A URL
    // given twice has one entry, which keeps the later spelling.
    ThumbnailsJob(const QList<QUrl> &urls, const QList<QByteArray> &names, int size)
        : m_names(names)
    {
        for (int i = 0; i < urls.size(); ++i) {
            m_nameOf.insert(urls.at(i), names.at(i));
        }
        // Waits for the event loop, so that whoever creates this job can connect to it before any
        // result arrives.
        QTimer::singleShot(0, this, [this, urls, size] {
            Vesk::PreviewJob *job = Vesk::filePreview(urls, size, size);
            connect(job, &Vesk::PreviewJob::gotPreview, this, [this](const ZFileItem &item, const QPixmap &preview) {
                const QSize pixels = preview.size();
                std::printf("%dx%d %s\n", pixels.width(), pixels.height(), nameOf(item).constData());
            });
            connect(job, &Vesk::PreviewJob::failed, this, [this](const ZFileItem &item) {
                ++m_failures;
                std::printf("failed %s\n", nameOf(item).constData());
            });
            addSubjob(job);
        });
    }

    // Empty because the timer set in the constructor begins the work.
    void start() override
    {
    }

    QString errorString() const override
    {
        return QStringLiteral("%1 of %2 previews failed").arg(m_failures).arg(m_names.size());
    }

protected:
    // Success depends on m_failures alone: one failed preview out of three sets the error, and
    // errorString() says "1 of 3 previews failed". The flush comes before emitResult() so that the
    // printed lines are out before the end of the job is handled.
    void slotResult(ZJob *job) override
    {
        removeSubjob(job);
        std::fflush(stdout);
        if (m_failures > 0) {
            setError(UserDefinedError);
        }
        emitResult();
    }

private:
    QByteArray nameOf(const ZFileItem &item) const
    {
        // Prints the file as it was typed; an item whose URL is not among the keys falls back to
        // its local path or URL.
        return m_nameOf.value(item.url(), item.url().toDisplayString(QUrl::PreferLocalFile).toLocal8Bit());
    }

    const QList<QByteArray> m_names;
    QHash<QUrl, QByteArray> m_nameOf;
    int m_failures = 0;
};

ZJob *makeThumbnails(const Arguments &arguments)
{
    Arguments files = arguments;
    int size = 128;
    if (files.size() >= 2 && files.first() == "--size") {
        bool ok = false;
        size = files.at(1).toInt(&ok);
        // Checked before any job exists: "256" passes, while "0", "5000" and "12px" end the
        // command with a message.
        if (!ok || size <= 0 || size > 4096) {
            printError(QStringLiteral("the size must be a number of pixels from 1 to 4096, not '%1'").arg(textOf(files.at(1))));
            return nullptr;
        }
        // Drops the option and its value: "--size 256 a.png" leaves "a.png", and "--size 256"
        // alone leaves nothing and gets the usage line.
        files = files.mid(2);
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: vesk thumbnail [--size N] FILE...\n");
        return nullptr;
    }
    QList<QUrl> urls;
    for (const QByteArray &file : qAsConst(files)) {
        urls.append(urlFromArgument(file));
    }
    return new ThumbnailsJob(urls, files, size);
}

const Registrar registrar{
    {"thumbnail", "[--size N] FILE...", "make cached previews of files and print their sizes in pixels", -1, makeThumbnails, true},
};
}
}
