#ifndef ZSHAREDCONFIG_H
#define ZSHAREDCONFIG_H

#include "zconfig.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedData>

/**
 * A ZConfig shared by everyone on one thread who opens the same file with
 * the same flags and location type: each such openConfig() call returns the
 * same object for as long as someone holds a reference to it, so that the
 * file is parsed once and every reader sees the others' changes at once.
 *
 * The application's own configuration, once opened, stays open until the
 * thread ends.
 */
class BRIX5CONFIGCORE_EXPORT ZSharedConfig : public ZConfig, public QSharedData
{
public:
    typedef QExplicitlySharedDataPointer<ZSharedConfig> Ptr;

    /**
     * The calling thread's shared configuration for the file. An empty
     * @p fileName opens the application's own configuration, "<appname>rc"
     * (ZConfig::mainConfigName()).
     */
    static Ptr openConfig(const QString &fileName = QString(),
                          OpenFlags mode = FullConfig,
                          QStandardPaths::StandardLocation type = QStandardPaths::GenericConfigLocation);

    /**
     * The application's state file: settings the program remembers rather
     * than the user chooses (window sizes, histories). An empty name opens
     * "<appname>staterc" in the application's data folder.
     */
    static Ptr openStateConfig(const QString &fileName = QString());

    ~ZSharedConfig() override;

private:
    ZSharedConfig(const QString &fileName, OpenFlags mode, QStandardPaths::StandardLocation type);
    Q_DISABLE_COPY(ZSharedConfig)
};

#endif
