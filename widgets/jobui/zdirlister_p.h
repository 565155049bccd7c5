#ifndef ZDIRLISTER_P_H
#define ZDIRLISTER_P_H

#include <QPointer>
#include <QWidget>

class ZDirListerPrivate
{
public:
    // Guarded: a lister may outlive the windows it was given.
    QPointer<QWidget> errorParent;
    QPointer<QWidget> mainWindow;
};

#endif
