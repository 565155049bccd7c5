#ifndef ZSAMBASHARE_P_H
#define ZSAMBASHARE_P_H

#include "veskcore_export.h"
#include "zsambasharedata.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMap>
#include <QStringList>

class ZSambaShare;

Q_DECLARE_LOGGING_CATEGORY(VESK_SAMBASHARE_LOG)

class ZSambaSharePrivate
{
public:
    explicit ZSambaSharePrivate(ZSambaShare *parent);
    ~ZSambaSharePrivate();

    /** What one run of a Samba tool gave. */
    struct ToolRun {
        /** Found, started, ended normally within the time limit with status 0. */
        bool succeeded = false;
        /** The exit status; -1 when the tool was not found, did not start, crashed or timed out. */
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
    };

    static bool isSambaInstalled();
    /**
     * Runs @p name from PATH with @p arguments, never through a shell.
     * With @p cLocale the tool speaks untranslated English, for output that
     * is matched against fixed texts.
     */
    static ToolRun runTool(const QString &name, const QStringList &arguments, bool cLocale);
    static QString testparmParamValue(const QString &parameterName);
    VESKCORE_TESTS_EXPORT static bool isValidShareName(const QString &name);
    VESKCORE_TESTS_EXPORT static bool isValidAcl(const QString &acl);

    QByteArray userShareList();
    VESKCORE_TESTS_EXPORT static QMap<QString, ZSambaShareData> parse(const QByteArray &userShareList);
    void findSmbConf();
    void findUserSharePath();
    void reload(const QString &path);

    ZSambaShareData::ShareStatus save(const ZSambaShareData &share);
    ZSambaShareData::ShareStatus remove(const ZSambaShareData &share);

    /**
     * Where smbd is looked for, and how long a tool may run: the system's
     * folders and 30 seconds unless a test asks otherwise before first use.
     */
    VESKCORE_TESTS_EXPORT static void setTestOverrides(const QStringList &daemonFolders, int toolTimeoutMs);

    ZSambaShare *const q;
    QMap<QString, ZSambaShareData> data;
    QString smbConf;
    QString userSharePath;
    /** Set for good once Samba says user shares cannot be used. */
    bool skipUserShare = false;
    QByteArray lastStandardError;
};

#endif
