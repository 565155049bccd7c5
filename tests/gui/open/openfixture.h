#ifndef OPENFIXTURE_H
#define OPENFIXTURE_H

#include "launchfixture.h"
#include "openorexecutefileinterface.h"
#include "openwithhandlerinterface.h"
#include "zconfiggroup.h"
#include "zsharedconfig.h"

#include <QDesktopServices>
#include <QMap>

/**
 * The user's choices around opening: default applications in the
 * "mimeapps.list" of the configuration folder, and keys of the
 * application's own settings, all taken back by the destructor.
 */
class OpenSettings
{
public:
    ~OpenSettings()
    {
        QFile::remove(mimeAppsPath());
        for (auto it = m_written.constBegin(); it != m_written.constEnd(); ++it) {
            ZConfigGroup group(ZSharedConfig::openConfig(), it.key());
            for (const QString &key : it.value()) {
                group.deleteEntry(key);
            }
        }
        ZSharedConfig::openConfig()->sync();
    }

    static QString mimeAppsPath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/mimeapps.list");
    }

    /** Makes @p storageId the default application of @p type. */
    void setDefault(const QString &type, const QString &storageId)
    {
        m_defaults.insert(type, storageId);
        QByteArray contents = "[Default Applications]\n";
        for (auto it = m_defaults.constBegin(); it != m_defaults.constEnd(); ++it) {
            contents += it.key().toUtf8() + '=' + it.value().toUtf8() + '\n';
        }
        VeskTest::writeFile(mimeAppsPath(), contents);
    }

    void write(const QString &groupName, const QString &key, const QString &value)
    {
        ZConfigGroup group(ZSharedConfig::openConfig(), groupName);
        group.writeEntry(key, value);
        ZSharedConfig::openConfig()->sync();
        m_written[groupName].append(key);
    }

private:
    QMap<QString, QString> m_defaults;
    QMap<QString, QStringList> m_written;
};

/** Answers the open-or-execute question with a chosen answer, and counts the questions. */
class TestOpenOrExecuteHandler : public Vesk::OpenOrExecuteFileInterface
{
    Q_OBJECT
public:
    enum Answer { Execute, Open, Cancel };

    TestOpenOrExecuteHandler(Answer answer, QObject *parent)
        : Vesk::OpenOrExecuteFileInterface(parent)
        , answer(answer)
    {
    }

    void promptUserOpenOrExecute(ZJob *job, const QString &mimeType) override
    {
        Q_UNUSED(job)
        ++questions;
        askedMimeType = mimeType;
        if (answer == Cancel) {
            Q_EMIT canceled();
        } else {
            Q_EMIT executeFile(answer == Execute);
        }
    }

    Answer answer;
    int questions = 0;
    QString askedMimeType;
};

/** Asks, but answers only when the test says so. */
class PendingOpenWithHandler : public Vesk::OpenWithHandlerInterface
{
    Q_OBJECT
public:
    using Vesk::OpenWithHandlerInterface::OpenWithHandlerInterface;

    void promptUserForApplication(ZJob *job, const QList<QUrl> &urls, const QString &mimeType) override
    {
        Q_UNUSED(job)
        Q_UNUSED(urls)
        Q_UNUSED(mimeType)
        ++questions;
    }

    int questions = 0;
};

/** Takes what the platform's opener is handed for one scheme. */
class PlatformOpener : public QObject
{
    Q_OBJECT
public:
    explicit PlatformOpener(const QString &scheme)
        : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~PlatformOpener() override
    {
        QDesktopServices::unsetUrlHandler(m_scheme);
    }

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url)
    {
        opened.append(url);
    }

private:
    QString m_scheme;
};

#endif
