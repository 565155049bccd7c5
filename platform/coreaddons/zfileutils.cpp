/*
 * Derives names for new items by numbering a taken one, and gathers files by name over several
 * folders. suggestName() feeds makeSuggestedName() its own result until the local folder has no
 * such entry, so the number grows by one each round. Nothing is created or reserved, so callers
 * must still cope with the name being taken meanwhile.
 */
#include "zfileutils.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>

#include <limits>

namespace
{
// The extension the numbering goes before: the known suffix of the name's
// type ("tar.gz"), else what follows the last dot, unless that dot starts
// the name (".profile") or ends it.
QString extensionOf(const QString &name)
{
    static const QMimeDatabase mimeDatabase;
    QString extension = mimeDatabase.suffixForFileName(name);
    // A suffix that fills the whole name after its dot, as in ".gz", would leave no base name to
    // number, so the last dot decides instead.
    if (extension.isEmpty() || extension.size() + 1 >= name.size()) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        extension = dot > 0 && dot < name.size() - 1 ? name.mid(dot + 1) : QString();
    }
    return extension;
}
}

QString ZFileUtils::makeSuggestedName(const QString &oldName)
{
    const QString extension = extensionOf(oldName);
    QString baseName = extension.isEmpty() ? oldName : oldName.left(oldName.size() - extension.size() - 1);

    // "name (N)" goes on to "name (N+1)"; anything else gets " (1)".
    const QLatin1String opening(" (");
    const int open = baseName.lastIndexOf(opening);
    bool numbered = false;
    if (open >= 0 && baseName.endsWith(QLatin1Char(')'))) {
        // For "report (12)" open is 6 and the size 11, which leaves the 2 characters "12".
        const QStringRef digits = baseName.midRef(open + opening.size(), baseName.size() - open - opening.size() - 1);
        bool ok = false;
        const qulonglong number = digits.isEmpty() ? 0 : digits.toULongLong(&ok);
        bool allDigits = ok;
        // toULongLong() also accepts a sign or spaces, so "(+5)" must be turned down here.
        for (QChar c : digits) {
            allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }
        // The largest number cannot be raised without wrapping to 0; such a name gets a further "
        // (1)".
        if (allDigits && number < std::numeric_limits<qulonglong>::max()) {
            baseName = baseName.left(open) + opening + QString::number(number + 1) + QLatin1Char(')');
            numbered = true;
        }
    }
    if (!numbered) {
        baseName += QLatin1String(" (1)");
    }
    return extension.isEmpty() ? baseName : baseName + QLatin1Char('.') + extension;
}

QString ZFileUtils::suggestName(const QUrl &baseURL, const QString &oldName)
{
    QString suggested = makeSuggestedName(oldName);
    if (!baseURL.isLocalFile()) {
        return suggested;
    }
    QString folder = baseURL.toLocalFile();
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    for (;;) {
        const QFileInfo info(folder + suggested);
        // exists() follows links and is false for a dangling one, hence the second test.
        if (!info.exists() && !info.isSymLink()) {
            return suggested;
        }
        suggested = makeSuggestedName(suggested);
    }
}

QStringList ZFileUtils::findAllUniqueFiles(const QStringList &dirs, const QStringList &nameFilters)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &dir : dirs) {
        const QDir folder(dir);
        const QStringList names = folder.entryList(nameFilters, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &name : names) {
            // Names are compared exactly, so "a.txt" and "A.txt" are both kept.
            if (!seen.contains(name)) {
                seen.insert(name);
                result.append(folder.filePath(name));
            }
        }
    }
    return result;
}
