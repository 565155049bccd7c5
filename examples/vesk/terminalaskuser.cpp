/*
 * Puts a job's questions to the person at the terminal and hands each answer back by signal. A
 * rename or skip question first turns its options into two lists: the answers it takes and the
 * words shown for them. On the next turn of the event loop ask() prints the question and reads
 * lines, which parse() translates, until one gives an answer from the first list; that answer is
 * then emitted together with the job. Delete and message box requests are answered at once,
 * without reading input. A new answer word needs an entry in the parse table as well as in both
 * lists.
 */
#include "terminalaskuser.h"

#include "commands.h"
#include "zjob.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace VeskCommands
{
namespace
{
// A refused rename still leaves its text in name, so answer has to be checked first.
struct Parsed {
    int answer = -1; // -1: not an answer
    QString name;
};

// Words match whole and in lower case only: "skip" counts, "Skip" and "s" stay at -1. Whether the
// question takes the answer is left to ask().
Parsed parse(const QString &line)
{
    static const struct {
        const char *word;
        Vesk::RenameDialog_Result answer;
    } words[] = {
        {"overwrite", Vesk::AnswerOverwrite},
        {"overwrite-all", Vesk::AnswerOverwriteAll},
        {"overwrite-older", Vesk::AnswerOverwriteWhenOlder},
        {"skip", Vesk::AnswerSkip},
        {"skip-all", Vesk::AnswerAutoSkip},
        {"auto-rename", Vesk::AnswerAutoRename},
        {"retry", Vesk::AnswerRetry},
        {"replace", Vesk::AnswerReplace},
        {"replace-all", Vesk::AnswerReplaceAll},
        {"cancel", Vesk::AnswerCancel},
    };
    Parsed parsed;
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1String("rename "))) {
        // The 7 is the length of "rename " with its space: "rename b.txt" gives "b.txt", while
        // "rename a/b" keeps answer at -1. A bare "rename" has lost its space to trimming and
        // falls through to the table, which does not hold it.
        parsed.name = trimmed.mid(7).trimmed();
        // One name in the same folder, nothing that leads out of it.
        if (!parsed.name.isEmpty() && !parsed.name.contains(QLatin1Char('/')) && parsed.name != QLatin1String(".") && parsed.name != QLatin1String("..")) {
            parsed.answer = Vesk::AnswerRename;
        }
        return parsed;
    }
    for (const auto &word : words) {
        if (trimmed == QLatin1String(word.word)) {
            parsed.answer = word.answer;
        }
    }
    return parsed;
}

// One line of standard input, without its end; false at the end of input.
bool readAnswerLine(QString *line)
{
    // Static, so that input read ahead but not yet used is still there for the next question.
    static QFile input;
    if (!input.isOpen() && !input.open(stdin, QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = input.readLine();
    // An empty line still carries its newline, so no bytes at all means the end of the input or a
    // read error.
    if (bytes.isEmpty()) {
        return false;
    }
    *line = QString::fromLocal8Bit(bytes).trimmed();
    return true;
}

// Asks until a line gives one of @p allowed; Cancel at the end of input.
Parsed ask(const QString &question, const QList<int> &allowed, const QStringList &choices)
{
    for (;;) {
        std::fprintf(stderr, "%s\n[%s]? ", question.toLocal8Bit().constData(), choices.join(QLatin1Char('|')).toLocal8Bit().constData());
        std::fflush(stderr);
        QString line;
        if (!readAnswerLine(&line)) {
            std::fputc('\n', stderr);
            return Parsed{Vesk::AnswerCancel, QString()};
        }
        const Parsed parsed = parse(line);
        // No list of allowed answers holds -1, so one test turns away both unknown words and words
        // that belong to another question, such as "replace" for a rename.
        if (allowed.contains(parsed.answer)) {
            return parsed;
        }
        std::fprintf(stderr, "'%s' is no answer to this question\n", line.toLocal8Bit().constData());
    }
}

QString describe(const QUrl &url, quint64 size, const QDateTime &modified)
{
    QString text = url.toDisplayString(QUrl::PreferLocalFile);
    // The largest quint64 marks an unknown size, which is left out, as is an invalid time. A
    // 12-byte file without a time reads "/tmp/a, 12 bytes".
    if (size != quint64(-1)) {
        text += QStringLiteral(", %1 bytes").arg(size);
    }
    if (modified.isValid()) {
        text += QStringLiteral(", modified %1").arg(modified.toString(Qt::ISODate));
    }
    return text;
}
}

void TerminalAskUser::askUserRename(ZJob *job,
                                    const QString &caption,
                                    const QUrl &source,
                                    const QUrl &destination,
                                    Vesk::RenameDialog_Options options,
                                    quint64 sourceSize,
                                    quint64 destinationSize,
                                    const QDateTime &,
                                    const QDateTime &,
                                    const QDateTime &sourceModified,
                                    const QDateTime &destinationModified)
{
    QList<int> allowed{Vesk::AnswerCancel, Vesk::AnswerRetry};
    QStringList choices;
    // Either flag permits a plain overwrite, but the "all" and "older" forms below need
    // OfferOverwrite itself.
    if (options & (Vesk::RenameDialog_OfferOverwrite | Vesk::RenameDialog_OverwriteItself)) {
        allowed << Vesk::AnswerOverwrite;
        choices << QStringLiteral("overwrite");
    }
    const bool multiple = options & Vesk::RenameDialog_MultipleItems;
    if (options & Vesk::RenameDialog_OfferOverwrite) {
        if (multiple) {
            allowed << Vesk::AnswerOverwriteAll;
            choices << QStringLiteral("overwrite-all");
        }
        allowed << Vesk::AnswerOverwriteWhenOlder;
        choices << QStringLiteral("overwrite-older");
    }
    if (options & Vesk::RenameDialog_OfferSkip) {
        allowed << Vesk::AnswerSkip;
        choices << QStringLiteral("skip");
        if (multiple) {
            allowed << Vesk::AnswerAutoSkip;
            choices << QStringLiteral("skip-all");
        }
    }
    if (!(options & Vesk::RenameDialog_NoRename)) {
        allowed << Vesk::AnswerRename;
        choices << QStringLiteral("rename NAME");
        if (multiple) {
            allowed << Vesk::AnswerAutoRename;
            choices << QStringLiteral("auto-rename");
        }
    }
    choices << QStringLiteral("retry") << QStringLiteral("cancel");
    const QString question = QStringLiteral("%1: %2\n  from %3")
                                 .arg(caption, describe(destination, destinationSize, destinationModified), describe(source, sourceSize, sourceModified));
    // Answered on the next turn, as a dialog would: the job is waiting by then.
    QPointer<ZJob> asker(job);
    // The receiver is this object, so the question is dropped if it is destroyed first. Reading
    // blocks the event loop until a line arrives.
    QTimer::singleShot(0, this, [this, asker, job, question, allowed, choices, destination]() {
        const Parsed parsed = ask(question, allowed, choices);
        QUrl newUrl;
        if (parsed.answer == Vesk::AnswerRename) {
            // The folder of the destination, with its closing slash.
            newUrl = destination.adjusted(QUrl::StripTrailingSlash).adjusted(QUrl::RemoveFilename);
            // For the destination /home/a/dir/ and the name b, the slash is stripped first, so the
            // result is /home/a/b and not /home/a/dir/b. Path and name are joined in decoded form,
            // which keeps a "%" in a typed name literal.
            newUrl.setPath(newUrl.path(QUrl::FullyDecoded) + parsed.name, QUrl::DecodedMode);
        }
        // The guarded pointer turns null when the job is deleted; the raw one may be used only
        // after this test.
        if (asker) {
            Q_EMIT askUserRenameResult(Vesk::RenameDialog_Result(parsed.answer), newUrl, job);
        }
    });
}

// Works like askUserRename, with the job's message as the question and no new URL in the result.
// Retry can be withheld here, whereas a rename question takes it every time.
void TerminalAskUser::askUserSkip(ZJob *job, Vesk::SkipDialog_Options options, const QString &message)
{
    QList<int> allowed{Vesk::AnswerCancel, Vesk::AnswerSkip};
    QStringList choices{QStringLiteral("skip")};
    if (options & Vesk::SkipDialog_MultipleItems) {
        allowed << Vesk::AnswerAutoSkip;
        choices << QStringLiteral("skip-all");
    }
    if (options & Vesk::SkipDialog_ReplaceInvalidChars) {
        allowed << Vesk::AnswerReplace << Vesk::AnswerReplaceAll;
        choices << QStringLiteral("replace") << QStringLiteral("replace-all");
    }
    if (!(options & Vesk::SkipDialog_HideRetry)) {
        allowed << Vesk::AnswerRetry;
        choices << QStringLiteral("retry");
    }
    choices << QStringLiteral("cancel");
    QPointer<ZJob> asker(job);
    QTimer::singleShot(0, this, [this, asker, job, message, allowed, choices]() {
        const Parsed parsed = ask(message, allowed, choices);
        if (asker) {
            // The parse table holds rename results, so this cast relies on both result types
            // numbering their answers alike.
            Q_EMIT askUserSkipResult(Vesk::SkipDialog_Result(parsed.answer), job);
        }
    });
}

// Refuses at once by emitting false from within the call, so the caller must be connected before
// it asks.
void TerminalAskUser::askUserDelete(const QList<QUrl> &urls, DeletionType deletionType, ConfirmationType, QWidget *parent)
{
    // cp and mv delete nothing they did not make; nothing asks this here.
    Q_EMIT askUserDeleteResult(false, urls, deletionType, parent);
}

// Prints only the text and reports Cancel before returning; titles, button texts and details are
// dropped.
void TerminalAskUser::requestUserMessageBox(MessageDialogType,
                                           const QString &text,
                                           const QString &,
                                           const QString &,
                                           const QString &,
                                           const QString &,
                                           const QString &,
                                           const QString &,
                                           const QString &,
                                           const Vesk::MetaData &,
                                           QWidget *)
{
    printError(text);
    Q_EMIT messageBoxResult(AskUserActionInterface::Cancel);
}
}
