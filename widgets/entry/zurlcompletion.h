#ifndef ZURLCOMPLETION_H
#define ZURLCOMPLETION_H

#include "veskwidgets_export.h"

#include <zcompletion.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class ZUrlCompletionPrivate;

/**
 * Completion of locations typed into a location field: local files and
 * folders, programs on PATH, environment variables after "$", and the
 * entries of folders of any protocol that can list.
 *
 * Local folders are read by a thread, other folders by list jobs. The GUI
 * thread waits a short time for the first entries (ZURLCOMPLETION_WAIT
 * milliseconds, 200 by default), proposes what it has, and completes again
 * when the rest has arrived; install the object in a ZLineEdit or
 * ZComboBox with signal handling on to see those later matches. Typing on
 * in the same folder reuses the entries already listed.
 *
 * Settings (group "URLCompletion" of the application's configuration):
 * "alwaysAutoComplete" (list remote folders while typing), "popupAppendSlash"
 * (folder names end in "/" in the popup modes), "LocalProtocolsOnly".
 */
class VESKWIDGETS_EXPORT ZUrlCompletion : public ZCompletion
{
    Q_OBJECT

public:
    enum Mode {
        /** Names of programs. */
        ExecutableCompletion = 1,
        /** Files, folders and URLs. */
        FileCompletion,
        /** Folders only. */
        DirectoryCompletion,
    };
    Q_ENUM(Mode)

    ZUrlCompletion();
    explicit ZUrlCompletion(Mode mode);
    ~ZUrlCompletion() override;

    /** Completes @p text; empty when the matches will arrive later (see the class text). */
    QString makeCompletion(const QString &text) override;

    /** The folder that relative text is completed in; the home folder at first. */
    virtual void setDir(const QUrl &dir);
    virtual QUrl dir() const;

    /** True while a list job or a listing thread is at work. */
    virtual bool isRunning() const;
    /** Ends the work under way; nothing of it arrives afterwards. */
    virtual void stop();

    virtual Mode mode() const;
    /** Takes effect at the next completion. */
    virtual void setMode(Mode mode);

    /** Whether "$NAME" in local paths is expanded (true at first). */
    virtual bool replaceEnv() const;
    virtual void setReplaceEnv(bool replace);
    /** Whether a leading "~" or "~user" in local paths is expanded (true at first). */
    virtual bool replaceHome() const;
    virtual void setReplaceHome(bool replace);

    /** MIME types a listed file must have (folders always pass); empty: all. */
    void setMimeTypeFilters(const QStringList &mimeTypes);
    QStringList mimeTypeFilters() const;

    /** @p text with "~" and "$NAME" expanded as this object's flags say, when it is a local path. */
    QString replacedPath(const QString &text) const;
    /** @p text with "~" (when @p replaceHome) and "$NAME" (when @p replaceEnv) expanded, when it is a local path. */
    static QString replacedPath(const QString &text, bool replaceHome, bool replaceEnv = true);

protected:
    void postProcessMatch(QString *match) const override;
    void postProcessMatches(QStringList *matches) const override;
    void postProcessMatches(ZCompletionMatches *matches) const override;
    void customEvent(QEvent *event) override;

private:
    friend class ZUrlCompletionPrivate;
    std::unique_ptr<ZUrlCompletionPrivate> const d;
};

#endif
