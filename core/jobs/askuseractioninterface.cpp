#include "askuseractioninterface.h"

Vesk::AskUserActionInterface::AskUserActionInterface(QObject *parent)
    : QObject(parent)
{
}

Vesk::AskUserActionInterface::~AskUserActionInterface() = default;
