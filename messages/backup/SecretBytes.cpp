/*
 * Keeps secret bytes in an anonymous mapping of their own instead of on the heap. Construction
 * maps whole pages, asks for them to be locked and kept out of dumps, then records them; release
 * undoes this and is shared by the destructor and move assignment. A null pointer with both sizes
 * zero is the empty state, left behind by a move or a size of zero or less.
 */
#include "messages/backup/SecretBytes.h"

#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

namespace quillo::backup {

namespace {

// Rounds up to whole pages: with 4096-byte pages, 1 and 4096 give 4096, and 4097 gives 8192.
qsizetype pageRounded(qsizetype size)
{
    const auto page = static_cast<qsizetype>(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

}  // namespace

SecretBytes::SecretBytes(qsizetype size)
{
    if (size <= 0) {
        return;
    }
    const qsizetype mapped = pageRounded(size);
    void* pages
        = mmap(nullptr, static_cast<size_t>(mapped), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        throw std::bad_alloc();
    }
    // Both are best effort: a locked-memory limit of zero must not stop a backup from opening.
    madvise(pages, static_cast<size_t>(mapped), MADV_DONTDUMP);
    mlock(pages, static_cast<size_t>(mapped));
    m_data = static_cast<unsigned char*>(pages);
    m_size = size;
    m_mapped = mapped;
}

SecretBytes::SecretBytes(QByteArrayView bytes)
    : SecretBytes(bytes.size())
{
    // An empty view leaves m_data null, and memcpy must not be given null pointers even for zero
    // bytes.
    if (!bytes.isEmpty()) {
        std::memcpy(m_data, bytes.data(), static_cast<size_t>(bytes.size()));
    }
}

SecretBytes::~SecretBytes()
{
    release();
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapped(std::exchange(other.m_mapped, 0))
{
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void SecretBytes::release() noexcept
{
    if (m_data == nullptr) {
        return;
    }
    // Wiped while still locked, since unlocked pages could be swapped out with the secret in them.
    // The whole mapping is covered, not just m_size.
    OPENSSL_cleanse(m_data, static_cast<size_t>(m_mapped));
    munlock(m_data, static_cast<size_t>(m_mapped));
    munmap(m_data, static_cast<size_t>(m_mapped));
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}

}  // namespace quillo::backup
