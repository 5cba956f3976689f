/*
 * Wraps two OpenSSL operations: stretching a secret into a 32-byte key with PBKDF2, and opening a
 * 40-byte wrapped key under a 32-byte one. The two share no state, and each gives either a whole
 * key or nothing, so callers test a single optional and never see a partial result.
 */
#include "messages/backup/Crypto.h"

#include <openssl/evp.h>

#include <limits>
#include <memory>

namespace quillo::backup {

namespace {

constexpr int keySize = 32;
constexpr qsizetype wrappedSize = 40;

struct CipherFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

}  // namespace

std::optional<SecretBytes> derive(Digest digest, QByteArrayView secret, QByteArrayView salt, quint32 iterations)
{
    // The count is handed to OpenSSL as an int, so 2147483648 or more would turn negative in the
    // cast below.
    if (iterations == 0 || iterations > static_cast<quint32>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    SecretBytes key(keySize);
    const EVP_MD* md = digest == Digest::sha1 ? EVP_sha1() : EVP_sha256();
    const int done = PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
        static_cast<int>(iterations), md, keySize, key.data());
    if (done != 1) {
        return std::nullopt;
    }
    return key;
}

std::optional<SecretBytes> unwrapKey(const SecretBytes& kek, QByteArrayView wrapped)
{
    // OpenSSL is given only a pointer to the key and takes 32 bytes from it for AES-256, so a
    // shorter kek must be turned away here.
    if (kek.size() != keySize || wrapped.size() != wrappedSize) {
        return std::nullopt;
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    if (context == nullptr) {
        return std::nullopt;
    }
    // EVP may refuse wrap-mode ciphers without this flag, so it is set before the init call.
    EVP_CIPHER_CTX_set_flags(context.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // The default initial value of RFC 3394 (A6 repeated) is the check an unwrap must pass.
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_wrap(), nullptr, kek.data(), nullptr) != 1) {
        return std::nullopt;
    }
    // The buffer has the wrapped length, 8 bytes more than the key that comes out of it; only the
    // first 32 bytes are copied into the result.
    SecretBytes key(wrappedSize);
    int length = 0;
    int last = 0;
    if (EVP_DecryptUpdate(context.get(), key.data(), &length, reinterpret_cast<const unsigned char*>(wrapped.data()),
            static_cast<int>(wrapped.size()))
            != 1
        || EVP_DecryptFinal_ex(context.get(), key.data() + length, &last) != 1 || length + last != keySize) {
        return std::nullopt;
    }
    SecretBytes result(QByteArrayView(key.data(), keySize));
    return result;
}

}  // namespace quillo::backup
