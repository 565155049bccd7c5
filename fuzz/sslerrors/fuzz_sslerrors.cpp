// The certificate errors a worker sends in its SSL metadata: one line per
// chain position, decimal codes separated by tabs. Any text gives one list
// per line, and every code in it is one the enumeration holds.

#include "zsslinfodialog.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QList<QList<QSslError::SslError>> lists = ZSslInfoDialog::certificateErrorsFromString(text);
    if (lists.size() != text.count(QLatin1Char('\n')) + 1) {
        std::abort();
    }
    for (const QList<QSslError::SslError> &errors : lists) {
        for (QSslError::SslError error : errors) {
            if (int(error) < int(QSslError::UnspecifiedError) || int(error) > int(QSslError::OcspStatusUnknown)) {
                std::abort();
            }
            (void)QSslError(error).errorString().size();
        }
    }
    return 0;
}
