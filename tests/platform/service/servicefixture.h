#ifndef SERVICEFIXTURE_H
#define SERVICEFIXTURE_H

#include <QByteArray>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/**
 * Temporary XDG folders for the registry: the user's data and
 * configuration folders (those of the test mode) emptied, and two system
 * data folders and one system configuration folder of a fresh temporary
 * folder, the first more important than the second.
 */
class ServiceFixture
{
public:
    ServiceFixture();
    ~ServiceFixture();

    QString userApplications() const;
    QString systemApplications(int index = 0) const;
    QString systemData(int index = 0) const;
    QString userConfig() const;
    QString systemConfig() const;

    /** Writes @p contents to @p folder / @p relativePath; returns the path. */
    QString write(const QString &folder, const QString &relativePath, const QByteArray &contents);

    /** A desktop file of an application. */
    static QByteArray application(const QByteArray &name, const QByteArray &mimeTypes = QByteArray(), const QByteArray &extra = QByteArray());
    /** A legacy service file. */
    static QByteArray legacyService(const QByteArray &name, const QByteArray &serviceTypes, const QByteArray &extra = QByteArray());

    /** The storage ids of @p services, in order. */
    template<typename List>
    static QStringList ids(const List &services)
    {
        QStringList result;
        for (const auto &service : services) {
            result.append(service->storageId());
        }
        return result;
    }

private:
    QTemporaryDir m_root;
};

#endif
