/*
 * Supplies the key material and ciphertext of a written backup. pbkdf2 turns a secret into a key,
 * wrapKey encrypts one key under another, and encryptFile takes its key unwrapped, so the caller
 * has to store the wrapped form itself. OpenSSL steps that can fail go through require, and the
 * cipher context is freed when it throws.
 */
#include "tools/BackupCrypto.h"

#include <memory>
#include <stdexcept>

#include <QFile>
#include <openssl/evp.h>

#include "tools/Random.h"

namespace quillo::tools {

namespace {

constexpr int keySize = 32;
constexpr int blockSize = 16;
// A multiple of blockSize, so that a full chunk encrypts to whole blocks with nothing held back in
// the cipher context.
constexpr qint64 chunkSize = 1 << 20;

struct CipherFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

unsigned char* bytesOf(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

// A function rather than an assert macro, so the calls passed as `done` run in every build.
void require(bool done, const char* what)
{
    if (!done) {
        throw std::runtime_error(what);
    }
}

// Encrypts `plain` (a whole number of blocks unless `last`) and appends the ciphertext to `out`.
void encryptChunk(EVP_CIPHER_CTX* context, const QByteArray& plain, QFile& out)
{
    // OpenSSL may write more than it is given, by less than a block, hence the spare room;
    // `length` tells how much is real.
    QByteArray cipher(plain.size() + blockSize, Qt::Uninitialized);
    int length = 0;
    require(EVP_EncryptUpdate(context, bytesOf(cipher), &length, bytesOf(plain), static_cast<int>(plain.size())) == 1,
        "AES-CBC failed");
    require(out.write(cipher.constData(), length) == length, "cannot write an encrypted file");
}

}  // namespace

// Draws once per byte, so a call also shifts whatever is drawn from `random` next.
QByteArray randomBytes(Random& random, qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>(random.below(256));
    }
    return bytes;
}

QByteArray pbkdf2(bool sha256, const QByteArray& secret, const QByteArray& salt, quint32 iterations)
{
    QByteArray key(keySize, Qt::Uninitialized);
    // Secret and salt go with their lengths, so zero bytes in them count; the secret may itself be
    // an earlier derived key.
    require(PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()), bytesOf(salt),
                static_cast<int>(salt.size()), static_cast<int>(iterations), sha256 ? EVP_sha256() : EVP_sha1(),
                keySize, bytesOf(key))
            == 1,
        "PBKDF2 failed");
    return key;
}

QByteArray wrapKey(const QByteArray& kek, const QByteArray& key)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    require(context != nullptr, "no cipher context");
    // OpenSSL refuses wrap modes unless this flag is set before the cipher is chosen.
    EVP_CIPHER_CTX_set_flags(context.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // With no initial value given, RFC 3394's default applies. `kek` must hold 32 bytes, as
    // OpenSSL is told no length.
    require(
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_wrap(), nullptr, bytesOf(kek), nullptr) == 1, "key wrap refused");
    // Wrapping uses 8 of the 16 spare bytes; the rest is cut off below.
    QByteArray wrapped(key.size() + 16, Qt::Uninitialized);
    int length = 0;
    int last = 0;
    require(EVP_EncryptUpdate(context.get(), bytesOf(wrapped), &length, bytesOf(key), static_cast<int>(key.size())) == 1
            && EVP_EncryptFinal_ex(context.get(), bytesOf(wrapped) + length, &last) == 1,
        "key wrap failed");
    wrapped.truncate(length + last);
    return wrapped;
}

void encryptFile(const QString& source, const QString& target, const QByteArray& key, bool badPadding, bool dropLast)
{
    QFile in(source);
    QFile out(target);
    require(in.open(QIODevice::ReadOnly), "cannot read a file to encrypt");
    require(out.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write an encrypted file");
    CipherContext context(EVP_CIPHER_CTX_new());
    const unsigned char zeroIv[blockSize] = {};
    require(
        context != nullptr && EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), zeroIv) == 1,
        "AES-CBC refused");
    const qint64 size = in.size();
    qint64 done = 0;
    // Whole blocks go through as they are; the tail is padded here, so bad padding can be made.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    const qint64 whole = size / blockSize * blockSize;
    while (done < whole) {
        const QByteArray plain = in.read(std::min(chunkSize, whole - done));
        // An empty read would leave `done` unchanged and the loop endless, so it counts as a
        // failure.
        require(!plain.isEmpty(), "cannot read a file to encrypt");
        encryptChunk(context.get(), plain, out);
        done += plain.size();
    }
    QByteArray tail = in.readAll();
    // From 1 to 16: a 100-byte file leaves a 4-byte tail and gets 12 bytes of padding, while a
    // 96-byte file leaves none and gets a full block of 16.
    const int padding = blockSize - static_cast<int>(tail.size());
    // PKCS#7 repeats the count in each padding byte, and 0 is never a valid count.
    tail.append(padding, static_cast<char>(badPadding ? 0 : padding));
    encryptChunk(context.get(), tail, out);
    // The lost block is the padded one: 100 bytes encrypt to 112, of which 96 remain, still whole
    // blocks.
    if (dropLast) {
        out.flush();
        require(out.resize(out.size() - blockSize), "cannot truncate an encrypted file");
    }
}

}  // namespace quillo::tools
