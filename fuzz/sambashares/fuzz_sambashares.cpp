// What "net usershare info" prints, as the share list reads it. Every
// share read has the name it is filed under.

#include "zsambashare_p.h"
#include "zsambasharedata.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Parses each input as command output and checks the resulting map against itself. Start-up only
// creates the application object, static so that it outlives this call; no parsed data is kept
// from one input to the next.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char *>(data), int(size));
    const QMap<QString, ZSambaShareData> shares = ZSambaSharePrivate::parse(output);
    for (auto it = shares.cbegin(); it != shares.cend(); ++it) {
        const ZSambaShareData &share = it.value();
        // A share under the key "docs" must also answer "docs" from name(); output that yields no
        // shares passes.
        if (share.name() != it.key()) {
            std::fprintf(stderr, "sambashares: a share filed under another name\n");
            std::abort();
        }
        (void)share.path().size();
        (void)share.comment().size();
        (void)share.acl().size();
        (void)share.guestPermission();
        (void)ZSambaSharePrivate::isValidShareName(it.key());
        (void)ZSambaSharePrivate::isValidAcl(share.acl());
    }
    return 0;
}
