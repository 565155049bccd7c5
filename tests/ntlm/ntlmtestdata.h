#ifndef NTLMTESTDATA_H
#define NTLMTESTDATA_H

#include <QByteArray>
#include <QString>

// Validation values published in [MS-NLMP] 4.2 "Cryptographic Values for
// Validation", the section each one comes from beside it.
namespace NtlmVectors
{
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// [MS-NLMP] 4.2.1 Common Values
inline QString user()
{
    return QStringLiteral("User");
}
inline QString userDomain()
{
    return QStringLiteral("Domain");
}
inline QString password()
{
    return QStringLiteral("Password");
}
inline QString workstation()
{
    return QStringLiteral("COMPUTER");
}
inline QByteArray userUtf16()
{
    return hex("55 00 73 00 65 00 72 00");
}
inline QByteArray serverUtf16()
{
    return hex("53 00 65 00 72 00 76 00 65 00 72 00");
}
inline QByteArray clientChallenge()
{
    return hex("aa aa aa aa aa aa aa aa");
}
inline QByteArray serverChallenge()
{
    return hex("01 23 45 67 89 ab cd ef");
}

// [MS-NLMP] 4.2.2.1.1 LMOWFv1
inline QByteArray lmHash()
{
    return hex("e5 2c ac 67 41 9a 9a 22 4a 3b 10 8f 3f a6 cb 6d");
}
// [MS-NLMP] 4.2.2.1.2 NTOWFv1
inline QByteArray ntHash()
{
    return hex("a4 f4 9c 40 65 10 bd ca b6 82 4e e7 c3 0f d8 52");
}
// [MS-NLMP] 4.2.2.2.1 NTLMv1 Response
inline QByteArray ntlmv1Response()
{
    return hex("67 c4 30 11 f3 02 98 a2 ad 35 ec e6 4f 16 33 1c 44 bd be d9 27 84 1f 94");
}
// [MS-NLMP] 4.2.2.2.2 LMv1 Response
inline QByteArray lmv1Response()
{
    return hex("98 de f7 b8 7f 88 aa 5d af e2 df 77 96 88 a1 72 de f1 1c 7d 5c cd ef 13");
}
// [MS-NLMP] 4.2.2.3 CHALLENGE_MESSAGE (flags 0xE2028233, no target information)
inline QByteArray v1ChallengeMessage()
{
    return hex("4e 54 4c 4d 53 53 50 00 02 00 00 00 0c 00 0c 00"
               "38 00 00 00 33 82 02 e2 01 23 45 67 89 ab cd ef"
               "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
               "06 00 70 17 00 00 00 0f 53 00 65 00 72 00 76 00"
               "65 00 72 00");
}

// [MS-NLMP] 4.2.4 TargetInfo (AV pairs: domain, server, end of list)
inline QByteArray targetInfo()
{
    return hex("02 00 0c 00 44 00 6f 00 6d 00 61 00 69 00 6e 00"
               "01 00 0c 00 53 00 65 00 72 00 76 00 65 00 72 00"
               "00 00 00 00");
}
// [MS-NLMP] 4.2.4.1.1 NTOWFv2
inline QByteArray ntlmv2Hash()
{
    return hex("0c 86 8a 40 3b fd 7a 93 a3 00 1e f2 2e f0 2e 3f");
}
// [MS-NLMP] 4.2.4.1.3 temp, the client blob (Time 0)
inline QByteArray temp()
{
    return hex("01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
               "aa aa aa aa aa aa aa aa 00 00 00 00 02 00 0c 00"
               "44 00 6f 00 6d 00 61 00 69 00 6e 00 01 00 0c 00"
               "53 00 65 00 72 00 76 00 65 00 72 00 00 00 00 00"
               "00 00 00 00");
}
// [MS-NLMP] 4.2.4.2.1 LMv2 Response
inline QByteArray lmv2Response()
{
    return hex("86 c3 50 97 ac 9c ec 10 25 54 76 4a 57 cc cc 19 aa aa aa aa aa aa aa aa");
}
// [MS-NLMP] 4.2.4.2.2 NTProofStr
inline QByteArray ntProofStr()
{
    return hex("68 cd 0a b8 51 e5 1c 96 aa bc 92 7b eb ef 6a 1c");
}
// [MS-NLMP] 4.2.4.3 CHALLENGE_MESSAGE (flags 0xE28A8233, target information at 0x44)
inline QByteArray v2ChallengeMessage()
{
    return hex("4e 54 4c 4d 53 53 50 00 02 00 00 00 0c 00 0c 00"
               "38 00 00 00 33 82 8a e2 01 23 45 67 89 ab cd ef"
               "00 00 00 00 00 00 00 00 24 00 24 00 44 00 00 00"
               "06 00 70 17 00 00 00 0f 53 00 65 00 72 00 76 00"
               "65 00 72 00 02 00 0c 00 44 00 6f 00 6d 00 61 00"
               "69 00 6e 00 01 00 0c 00 53 00 65 00 72 00 76 00"
               "65 00 72 00 00 00 00 00");
}
}

inline const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

#endif
