#pragma once

#include <QByteArrayView>

namespace quillo::backup {

// A fixed-size buffer for a password or a key: its pages are locked in memory when the system
// allows it and excluded from core dumps (MADV_DONTDUMP), and its bytes are wiped
// (OPENSSL_cleanse) before they are given back. Movable, never copied.
class SecretBytes
{
public:
    SecretBytes() = default;
    // `size` zero bytes.
    explicit SecretBytes(qsizetype size);
    // A copy of `bytes`; the caller still wipes its own buffer.
    explicit SecretBytes(QByteArrayView bytes);
    ~SecretBytes();
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArrayView view() const { return { m_data, m_size }; }

private:
    void release() noexcept;

    unsigned char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_mapped = 0;
};

}  // namespace quillo::backup
