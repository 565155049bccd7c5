// A credentials record in its stream form, as an outside party hands it
// to a worker. A record read whole reads back the same from its own
// stream form.

#include "authinfo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>

#include <cstdint>
#include <cstdlib>

namespace
{
bool sameFixedFields(const Vesk::AuthInfo &a, const Vesk::AuthInfo &b)
{
    return a.url.toEncoded() == b.url.toEncoded() && a.username == b.username && a.password == b.password && a.prompt == b.prompt && a.caption == b.caption
        && a.comment == b.comment && a.commentLabel == b.commentLabel && a.realmValue == b.realmValue && a.digestInfo == b.digestInfo
        && a.verifyPath == b.verifyPath && a.readOnly == b.readOnly && a.keepPassword == b.keepPassword && a.isModified() == b.isModified();
}
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    Vesk::AuthInfo::registerMetaTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QDataStream stream(bytes);
    Vesk::AuthInfo info;
    stream >> info;
    if (stream.status() != QDataStream::Ok) {
        return 0;
    }

    QByteArray written;
    {
        QDataStream out(&written, QIODevice::WriteOnly);
        out << info;
    }
    QDataStream in(written);
    Vesk::AuthInfo again;
    in >> again;
    if (in.status() != QDataStream::Ok || !sameFixedFields(info, again)) {
        std::abort();
    }
    return 0;
}
