#include "untrustedprogramhandlerinterface.h"

#include "veskcoredebug.h"

#include <QFile>
#include <QSaveFile>

Vesk::UntrustedProgramHandlerInterface::UntrustedProgramHandlerInterface(QObject *parent)
    : QObject(parent)
{
}

Vesk::UntrustedProgramHandlerInterface::~UntrustedProgramHandlerInterface() = default;

void Vesk::UntrustedProgramHandlerInterface::showUntrustedProgramWarning(ZJob *job, const QString &programName)
{
    Q_UNUSED(job)
    Q_UNUSED(programName)
    Q_EMIT result(false);
}

bool Vesk::UntrustedProgramHandlerInterface::makeServiceFileExecutable(const QString &fileName, QString &errorString)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        errorString = file.errorString();
        qCWarning(VESK_CORE_LOG) << "Error opening service" << fileName << errorString;
        return false;
    }

    const QByteArray start = file.peek(2);
    if (start.isEmpty()) {
        errorString = file.errorString();
        qCWarning(VESK_CORE_LOG) << "Error inspecting service" << fileName << errorString;
        return false;
    }

    if (start != "#!") {
        QSaveFile saveFile(fileName);
        // Unbuffered, so that a short write (a full disk) shows at the write
        // itself: buffered, it would surface at commit as a short flush that
        // is not reported, and a truncated file would replace the original.
        if (!saveFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            errorString = saveFile.errorString();
            qCWarning(VESK_CORE_LOG) << "Unable to open replacement file for" << fileName << errorString;
            return false;
        }

        const QByteArray header("#!/usr/bin/env xdg-open\n");
        if (saveFile.write(header) < header.size()) {
            errorString = saveFile.errorString();
            qCWarning(VESK_CORE_LOG) << "Error occurred adding header for" << fileName << errorString;
            saveFile.cancelWriting();
            return false;
        }

        const QByteArray contents = file.readAll();
        if (contents.isEmpty()) {
            errorString = file.errorString();
            qCWarning(VESK_CORE_LOG) << "Unable to read service" << fileName << errorString;
            saveFile.cancelWriting();
            return false;
        }

        if (saveFile.write(contents) < contents.size()) {
            errorString = saveFile.errorString();
            qCWarning(VESK_CORE_LOG) << "Error copying service" << fileName << errorString;
            saveFile.cancelWriting();
            return false;
        }

        file.close();
        if (!saveFile.commit()) {
            errorString = saveFile.errorString();
            qCWarning(VESK_CORE_LOG) << "Error committing changes to service" << fileName << errorString;
            return false;
        }

        if (!file.open(QIODevice::ReadOnly)) {
            errorString = file.errorString();
            qCWarning(VESK_CORE_LOG) << "Error re-opening service" << fileName << errorString;
            return false;
        }
    }

    return setExecuteBit(fileName, errorString);
}

bool Vesk::UntrustedProgramHandlerInterface::setExecuteBit(const QString &fileName, QString &errorString)
{
    QFile file(fileName);
    // The "user" bits tell what the caller may do, not what the file says:
    // for root they include writing, and writing them back would add the
    // owner's write bit. Only the owner, group and other bits are the file's.
    const QFileDevice::Permissions userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    if (!file.setPermissions((file.permissions() & ~userBits) | QFileDevice::ExeUser)) {
        errorString = file.errorString();
        qCWarning(VESK_CORE_LOG) << "Unable to change permissions for" << fileName << errorString;
        return false;
    }
    return true;
}
