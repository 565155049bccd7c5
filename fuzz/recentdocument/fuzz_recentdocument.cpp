// The shared recently-used file as any other program of the session may
// have left it: updated by recording a document, then read back. An update
// either leaves the file as it was or writes one that reads back whole.

#include "zrecentdocument.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>
#include <stdlib.h>

namespace
{
QString s_root;
QString s_xbel;
QUrl s_document;

QByteArray contents()
{
    QFile file(s_xbel);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

static void removeRoot()
{
    QDir(s_root).removeRecursively();
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // A home of its own, and a temporary folder apart from the document:
    // what lies below that folder is never recorded.
    char templ[] = "/tmp/vesk-fuzz-recentdocument-XXXXXX";
    if (!mkdtemp(templ)) {
        std::abort();
    }
    s_root = QString::fromLocal8Bit(templ);
    atexit(removeRoot);
    const QByteArray root(templ);
    qputenv("HOME", root + "/home");
    qputenv("XDG_DATA_HOME", root + "/home/.local/share");
    qputenv("XDG_CONFIG_HOME", root + "/home/.config");
    qputenv("TMPDIR", root + "/tmp");
    QDir().mkpath(s_root + QLatin1String("/tmp"));
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication app(*argc, *argv);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(data);
    s_xbel = data + QLatin1String("/recently-used.xbel");
    const QString document = s_root + QLatin1String("/home/docs/doc.txt");
    QDir().mkpath(QFileInfo(document).absolutePath());
    QFile file(document);
    if (!file.open(QIODevice::WriteOnly)) {
        std::abort();
    }
    s_document = QUrl::fromLocalFile(document);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    {
        QFile file(s_xbel);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size()) {
            std::abort();
        }
    }
    ZRecentDocument::add(s_document, QStringLiteral("fuzz"), {ZRecentDocument::Office});

    const QByteArray after = contents();
    if (after != input) {
        QXmlStreamReader xml(after);
        bool found = false;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.qualifiedName() == QLatin1String("bookmark")
                && xml.attributes().value(QLatin1String("href")) == QLatin1String(s_document.toEncoded())) {
                found = true;
            }
        }
        if (xml.hasError() || !found) {
            std::abort(); // a rewrite that other programs could not read
        }
    }
    (void)ZRecentDocument::recentUrls();
    return 0;
}
