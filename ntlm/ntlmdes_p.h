#ifndef NTLMDES_P_H
#define NTLMDES_P_H

#include "veskntlm_export.h"

#include <QtGlobal>

namespace ZNTLMPrivate
{
/**
 * DES encryption (ECB) under one key, enough for the LM and NTLM
 * responses: they encrypt single 8-byte blocks under keys spread from 7
 * bytes of a hash. The key schedule is cleared when the object goes.
 */
class VESKNTLM_TESTS_EXPORT Des
{
public:
    /** Computes the key schedule of the 8-byte @p key (parity bits ignored). */
    explicit Des(const unsigned char *key);
    ~Des();

    Des(const Des &) = delete;
    Des &operator=(const Des &) = delete;

    /**
     * Encrypts @p data in place, block by block; a trailing partial block
     * is left as it is.
     *
     * @return the number of bytes encrypted, 0 for an empty buffer and -1
     *         for one of 1 to 7 bytes, which holds no whole block
     */
    int encrypt(unsigned char *data, int length) const;

    /**
     * Spreads the 56 bits of the 7-byte @p key over the high 7 bits of
     * the 8 bytes of @p spread, each byte's low bit set for odd parity.
     */
    static void spreadKey(const unsigned char *key, unsigned char *spread);

    /** Encrypts the 8-byte @p block in place under the 7-byte @p key. */
    static void encryptWithKey7(const unsigned char *key, unsigned char *block);

private:
    quint64 m_subkeys[16];
};
}

#endif
