// A widgets application built against an installed Vesk: a URL requester
// reads the destination folder, then a file that is on the clipboard is
// moved there and the clipboard follows it. Prints the requester's URL and
// then the clipboard's URLs, one a line.
#include <copyjob.h>
#include <zurlrequester.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE FOLDER\n", argv[0]);
        return 2;
    }
    const QUrl source = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));

    ZUrlRequester requester;
    requester.setText(QString::fromLocal8Bit(argv[2]));
    const QUrl folder = requester.url();
    std::printf("%s\n", qPrintable(folder.toString()));

    auto *data = new QMimeData;
    data->setUrls({source});
    QApplication::clipboard()->setMimeData(data);

    Vesk::CopyJob *job = Vesk::move(source, folder, Vesk::HideProgress);
    if (!job->exec()) {
        std::fprintf(stderr, "move: %s\n", qPrintable(job->errorString()));
        return 1;
    }
    for (const QUrl &url : QApplication::clipboard()->mimeData()->urls()) {
        std::printf("%s\n", qPrintable(url.toString()));
    }
    return 0;
}
