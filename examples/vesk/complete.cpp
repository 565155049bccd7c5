// "vesk complete [--exec|--dirs|--shell] TEXT": what a location field in
// popup mode proposes for TEXT in the current folder, one match a line,
// once every listing has ended.

#include "commands.h"

#include <zshellcompletion.h>
#include <zurlcompletion.h>

#include <zjob.h>

#include <QDir>
#include <QTimer>

#include <cstdio>

namespace VeskCommands
{
namespace
{
// Waits for a completion object that may answer at once or later from the event loop: run() starts
// it, and finish() prints the last list of matches once nothing is running.
class CompleteJob : public ZJob
{
public:
    CompleteJob(ZUrlCompletion *completion, const QString &text)
        : m_completion(completion)
        , m_text(text)
    {
        // The job becomes the owner, so the completion object is deleted with it.
        m_completion->setParent(this);
        // runJob() calls exec() and not start(), so the job schedules itself.
        start();
    }

    void start() override
    {
        QTimer::singleShot(0, this, [this] {
            run();
        });
    }

private:
    void run()
    {
        m_completion->setDir(QUrl::fromLocalFile(QFile::decodeName(currentFolder())));
        m_completion->setCompletionMode(ZCompletion::CompletionPopup);
        // Connected before makeCompletion(), which may emit matches before it returns. Each list
        // replaces the one before it, and one that arrives while a listing still runs is only
        // stored.
        connect(m_completion, &ZCompletion::matches, this, [this](const QStringList &matches) {
            m_matches = matches;
            if (!m_completion->isRunning()) {
                finish();
            }
        });
        m_completion->makeCompletion(m_text);
        // Covers a completion that ended without emitting matches; otherwise the job would never
        // end.
        if (!m_completion->isRunning()) {
            finish();
        }
    }

    void finish()
    {
        // Both the signal and run() can get here for the same completion, and the result must be
        // emitted once.
        if (m_done) {
            return;
        }
        m_done = true;
        for (const QString &match : qAsConst(m_matches)) {
            std::printf("%s\n", match.toLocal8Bit().constData());
        }
        std::fflush(stdout);
        if (m_matches.isEmpty()) {
            setError(UserDefinedError);
            setErrorText(QStringLiteral("nothing matches '%1'").arg(m_text));
        }
        emitResult();
    }

    ZUrlCompletion *const m_completion;
    const QString m_text;
    QStringList m_matches;
    bool m_done = false;
};

ZJob *makeComplete(const Arguments &arguments)
{
    Arguments rest = arguments;
    QByteArray option;
    // An option counts only when a text follows, so "vesk complete --dirs" completes the text
    // --dirs itself.
    if (rest.size() == 2 && rest.first().startsWith("--")) {
        option = rest.takeFirst();
    }
    if (rest.size() != 1 || (!option.isEmpty() && option != "--exec" && option != "--dirs" && option != "--shell")) {
        std::fprintf(stderr, "usage: vesk complete [--exec|--dirs|--shell] TEXT\n");
        return nullptr;
    }
    ZUrlCompletion *completion = nullptr;
    if (option == "--shell") {
        completion = new ZShellCompletion;
    } else if (option == "--exec") {
        completion = new ZUrlCompletion(ZUrlCompletion::ExecutableCompletion);
    } else if (option == "--dirs") {
        completion = new ZUrlCompletion(ZUrlCompletion::DirectoryCompletion);
    } else {
        completion = new ZUrlCompletion(ZUrlCompletion::FileCompletion);
    }
    return new CompleteJob(completion, textOf(rest.first()));
}

const Registrar registrar{
    {"complete", "[--exec|--dirs|--shell] TEXT", "print what a location field proposes for TEXT, one match a line", -1, makeComplete},
};
}
}
