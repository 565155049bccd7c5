#ifndef VESK_UNTRUSTEDPROGRAMHANDLERINTERFACE_H
#define VESK_UNTRUSTEDPROGRAMHANDLERINTERFACE_H

#include "veskcore_export.h"

#include <QObject>
#include <QString>

class ZJob;

namespace Vesk
{
/**
 * Asks the user whether a program that is not trusted (a downloaded
 * desktop file without the execute bit, say) may run. A user interface
 * creates one as a direct child of each job UI delegate; the launching
 * jobs look for it there. Without one the program is never run.
 *
 * The two file operations turn an accepted desktop file into a trusted one.
 */
class VESKCORE_EXPORT UntrustedProgramHandlerInterface : public QObject
{
    Q_OBJECT

public:
    explicit UntrustedProgramHandlerInterface(QObject *parent = nullptr);
    ~UntrustedProgramHandlerInterface() override;

    /**
     * Asks whether @p programName may run on behalf of @p job; the answer
     * comes as result(). This default answers result(false) before it
     * returns.
     */
    virtual void showUntrustedProgramWarning(ZJob *job, const QString &programName);

    /**
     * Makes the file start with an interpreter line ("#!/usr/bin/env
     * xdg-open" is put in front unless it begins with "#!"), then sets its
     * execute bit. The rewrite goes through a save file, so a failure
     * leaves the file as it was. On failure fills @p errorString and
     * answers false.
     */
    bool makeServiceFileExecutable(const QString &fileName, QString &errorString);

    /** Adds the owner's execute permission; on failure fills @p errorString and answers false. */
    bool setExecuteBit(const QString &fileName, QString &errorString);

Q_SIGNALS:
    /** The user's answer: true to run the program. */
    void result(bool confirmed);

private:
    void *d = nullptr; // reserved
};
}

#endif
