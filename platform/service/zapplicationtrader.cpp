#include "zapplicationtrader.h"

ZService::Ptr ZApplicationTrader::preferredService(const QString &mimeType)
{
    Q_UNUSED(mimeType)
    return ZService::Ptr();
}
