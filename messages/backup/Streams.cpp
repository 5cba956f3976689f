#include "messages/backup/Crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QFile>
#include <cerrno>
#include <memory>
#include <vector>

namespace quillo::backup {

namespace {

constexpr qsizetype chunkSize = 1 << 20;
constexpr qint64 blockSize = 16;

// Both descriptors of one copy; the target is removed unless the copy is kept.
class Transfer
{
public:
    Transfer(const QString& source, const QString& target)
        : m_target(QFile::encodeName(target))
    {
        // O_NONBLOCK: a FIFO in the backup folder must not hold the load; start() refuses it.
        m_in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        m_openError = errno;
    }
    ~Transfer()
    {
        if (m_in >= 0) {
            ::close(m_in);
        }
        if (m_out >= 0) {
            ::close(m_out);
        }
        if (m_created && !m_kept) {
            ::unlink(m_target.constData());
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // The source's size once both files are open, or why they are not.
    std::variant<qint64, Failure> start()
    {
        struct stat status = {};
        if (m_in < 0) {
            return m_openError == ENOENT || m_openError == ENOTDIR ? Failure::damaged : Failure::noAccess;
        }
        if (fstat(m_in, &status) != 0 || !S_ISREG(status.st_mode)) {
            return Failure::damaged;
        }
        m_out = ::open(m_target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_out < 0) {
            return Failure::writeFailed;
        }
        m_created = true;
        if (fchmod(m_out, 0600) != 0) {
            return Failure::writeFailed;
        }
        return static_cast<qint64>(status.st_size);
    }

    // Up to `buffer.size()` bytes, 0 at the end, -1 on a read error.
    qsizetype read(std::vector<unsigned char>& buffer)
    {
        for (;;) {
            const ssize_t got = ::read(m_in, buffer.data(), buffer.size());
            if (got >= 0 || errno != EINTR) {
                return got;
            }
        }
    }

    bool write(const unsigned char* data, qsizetype length)
    {
        while (length > 0) {
            const ssize_t put = ::write(m_out, data, static_cast<size_t>(length));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return false;
            }
            data += put;
            length -= put;
        }
        return true;
    }

    // Copies the rest of the source, in the kernel where the file systems allow it.
    std::optional<Failure> copyRest(qint64& copied)
    {
        for (;;) {
            const ssize_t moved = ::copy_file_range(m_in, nullptr, m_out, nullptr, 1 << 30, 0);
            if (moved == 0) {
                return std::nullopt;
            }
            if (moved > 0) {
                copied += moved;
            } else if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
                return Failure::writeFailed;
            } else if (errno != EINTR) {
                return copyByBlocks(copied);
            }
        }
    }

    // The snapshot is thrown away after a crash, so it is closed without waiting for the disk.
    bool keep()
    {
        m_kept = ::close(m_out) == 0;
        m_out = -1;
        return m_kept;
    }

private:
    std::optional<Failure> copyByBlocks(qint64& copied)
    {
        std::vector<unsigned char> buffer(chunkSize);
        for (qsizetype got = read(buffer); got != 0; got = read(buffer)) {
            if (got < 0) {
                return Failure::damaged;
            }
            if (!write(buffer.data(), got)) {
                return Failure::writeFailed;
            }
            copied += got;
        }
        return std::nullopt;
    }

    QByteArray m_target;
    int m_in = -1;
    int m_out = -1;
    int m_openError = 0;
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

std::optional<Failure> decryptAll(Transfer& transfer, EVP_CIPHER_CTX* context, qint64& written)
{
    std::vector<unsigned char> in(chunkSize);
    PlainBuffer plain;
    std::vector<unsigned char>& out = plain.bytes;
    for (;;) {
        const qsizetype got = transfer.read(in);
        if (got < 0) {
            return Failure::damaged;
        }
        int length = 0;
        if (got == 0) {
            if (EVP_DecryptFinal_ex(context, out.data(), &length) != 1) {
                return Failure::damaged;
            }
        } else if (EVP_DecryptUpdate(context, out.data(), &length, in.data(), static_cast<int>(got)) != 1) {
            return Failure::damaged;
        }
        if (!transfer.write(out.data(), length)) {
            return Failure::writeFailed;
        }
        written += length;
        if (got == 0) {
            return std::nullopt;
        }
    }
}

}  // namespace

std::optional<Failure> decryptFile(
    const QString& source, const QString& target, const SecretBytes& key, std::optional<qint64> size)
{
    Transfer transfer(source, target);
    const auto started = transfer.start();
    if (const auto* failure = std::get_if<Failure>(&started)) {
        return *failure;
    }
    const qint64 length = std::get<qint64>(started);
    const bool fits = size ? length == (*size / blockSize + 1) * blockSize : length > 0 && length % blockSize == 0;
    if (!fits || key.size() != 32) {
        return Failure::damaged;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> context(EVP_CIPHER_CTX_new());
    const unsigned char zeroIv[blockSize] = {};
    if (context == nullptr || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), zeroIv) != 1) {
        return Failure::damaged;
    }
    qint64 written = 0;
    if (const auto failure = decryptAll(transfer, context.get(), written)) {
        return failure;
    }
    if (size && written != *size) {
        return Failure::damaged;
    }
    return transfer.keep() ? std::nullopt : std::optional(Failure::writeFailed);
}

std::optional<Failure> copyFile(const QString& source, const QString& target, std::optional<qint64> size)
{
    Transfer transfer(source, target);
    const auto started = transfer.start();
    if (const auto* failure = std::get_if<Failure>(&started)) {
        return *failure;
    }
    if (size && std::get<qint64>(started) != *size) {
        return Failure::damaged;
    }
    qint64 copied = 0;
    if (const auto failure = transfer.copyRest(copied)) {
        return failure;
    }
    if (size && copied != *size) {
        return Failure::damaged;
    }
    return transfer.keep() ? std::nullopt : std::optional(Failure::writeFailed);
}

}  // namespace quillo::backup
