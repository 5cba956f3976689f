#include "messages/backup/Crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace quillo::backup {

namespace {

constexpr qsizetype chunkSize = 1 << 20;
constexpr qint64 blockSize = 16;

// What a failed write says of the target's file system.
Failure writeFailure(int error)
{
    return error == ENOSPC || error == EDQUOT ? Failure::noRoom : Failure::writeFailed;
}

// The target of one copy, removed unless the copy is kept. The source stays the caller's.
class Transfer
{
public:
    Transfer(const Member& source, const QString& target)
        : m_in(source.fd())
        , m_target(QFile::encodeName(target))
    {
    }
    ~Transfer()
    {
        if (m_out >= 0) {
            ::close(m_out);
        }
        if (m_created && !m_kept) {
            ::unlink(m_target.constData());
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    std::optional<Failure> start()
    {
        m_out = ::open(m_target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_out < 0) {
            return Failure::writeFailed;
        }
        m_created = true;
        return fchmod(m_out, 0600) == 0 ? std::nullopt : std::optional(Failure::writeFailed);
    }

    // Up to `length` bytes into `buffer`, 0 at the end, -1 on a read error.
    qsizetype read(std::vector<unsigned char>& buffer, qint64 length)
    {
        const auto wanted = static_cast<size_t>(std::min<qint64>(length, static_cast<qint64>(buffer.size())));
        for (;;) {
            const ssize_t got = ::read(m_in, buffer.data(), wanted);
            if (got >= 0 || errno != EINTR) {
                return got;
            }
        }
    }

    std::optional<Failure> write(const unsigned char* data, qsizetype length)
    {
        while (length > 0) {
            const ssize_t put = ::write(m_out, data, static_cast<size_t>(length));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return put < 0 ? writeFailure(errno) : Failure::writeFailed;
            }
            data += put;
            length -= put;
        }
        return std::nullopt;
    }

    // Copies exactly `length` bytes of the source, in the kernel where the file systems allow it;
    // a source that ends sooner is damaged.
    std::optional<Failure> copy(qint64 length)
    {
        while (length > 0) {
            const ssize_t moved = ::copy_file_range(
                m_in, nullptr, m_out, nullptr, static_cast<size_t>(std::min<qint64>(length, 1 << 30)), 0);
            if (moved == 0) {
                return Failure::damaged;
            }
            if (moved > 0) {
                length -= moved;
            } else if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
                return writeFailure(errno);
            } else if (errno != EINTR) {
                return copyByBlocks(length);
            }
        }
        return std::nullopt;
    }

    // The snapshot is thrown away after a crash, so it is closed without waiting for the disk.
    std::optional<Failure> keep()
    {
        const int closed = ::close(m_out);
        m_out = -1;
        m_kept = closed == 0;
        return m_kept ? std::nullopt : std::optional(writeFailure(errno));
    }

private:
    std::optional<Failure> copyByBlocks(qint64 length)
    {
        std::vector<unsigned char> buffer(chunkSize);
        while (length > 0) {
            const qsizetype got = read(buffer, length);
            if (got <= 0) {
                return Failure::damaged;
            }
            if (const auto failure = write(buffer.data(), got)) {
                return failure;
            }
            length -= got;
        }
        return std::nullopt;
    }

    int m_in = -1;
    QByteArray m_target;
    int m_out = -1;
    bool m_created = false;
    bool m_kept = false;
};

struct CipherFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Plaintext is wiped from memory once written: its only copy is the file in the snapshot.
struct PlainBuffer
{
    std::vector<unsigned char> bytes = std::vector<unsigned char>(chunkSize + blockSize);
    ~PlainBuffer() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Decrypts exactly `length` bytes of ciphertext, a whole number of blocks.
std::optional<Failure> decryptAll(Transfer& transfer, EVP_CIPHER_CTX* context, qint64 length, qint64& written)
{
    std::vector<unsigned char> in(chunkSize);
    PlainBuffer plain;
    std::vector<unsigned char>& out = plain.bytes;
    for (qint64 left = length; left >= 0;) {
        const qsizetype got = left > 0 ? transfer.read(in, left) : 0;
        if (got < 0 || (got == 0 && left > 0)) {
            return Failure::damaged;
        }
        int produced = 0;
        const int done = got == 0 ? EVP_DecryptFinal_ex(context, out.data(), &produced)
                                  : EVP_DecryptUpdate(context, out.data(), &produced, in.data(), static_cast<int>(got));
        if (done != 1) {
            return Failure::damaged;
        }
        if (const auto failure = transfer.write(out.data(), produced)) {
            return failure;
        }
        written += produced;
        left = got == 0 ? -1 : left - got;
    }
    return std::nullopt;
}

// AES-CBC with PKCS#7 padding: a whole number of blocks, one more than `size` fills. Written
// without a product, which would overflow for a Size near the largest qint64.
bool isCiphertextOf(qint64 length, std::optional<qint64> size)
{
    if (length <= 0 || length % blockSize != 0) {
        return false;
    }
    return !size || (*size >= 0 && length / blockSize == *size / blockSize + 1);
}

}  // namespace

std::optional<Failure> decryptFile(
    const Member& source, const QString& target, const SecretBytes& key, std::optional<qint64> size)
{
    if (!isCiphertextOf(source.size(), size) || key.size() != 32) {
        return Failure::damaged;
    }
    Transfer transfer(source, target);
    if (const auto failure = transfer.start()) {
        return failure;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> context(EVP_CIPHER_CTX_new());
    const unsigned char zeroIv[blockSize] = {};
    if (context == nullptr || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), zeroIv) != 1) {
        return Failure::damaged;
    }
    qint64 written = 0;
    if (const auto failure = decryptAll(transfer, context.get(), source.size(), written)) {
        return failure;
    }
    if (size && written != *size) {
        return Failure::damaged;
    }
    return transfer.keep();
}

std::optional<Failure> copyFile(const Member& source, const QString& target, std::optional<qint64> size)
{
    if (size && source.size() != *size) {
        return Failure::damaged;
    }
    Transfer transfer(source, target);
    if (const auto failure = transfer.start()) {
        return failure;
    }
    if (const auto failure = transfer.copy(source.size())) {
        return failure;
    }
    return transfer.keep();
}

}  // namespace quillo::backup
