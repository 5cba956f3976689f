#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace quillo::backup {

// One class record of a keybag: a protection class's key, wrapped.
struct ClassRecord
{
    quint32 protectionClass = 0;  // CLAS
    quint32 wrap = 0;  // WRAP: bit 1 (value 2) when wrapped by the passcode key
    quint32 keyType = 0;  // KTYP
    QByteArray wrappedKey;  // WPKY, 40 bytes
};

// Manifest.plist's BackupKeyBag: records of a 4-byte tag, a 4-byte big-endian length and the
// value (integers 4 bytes big-endian). Header records come first; each later UUID begins a class
// record. Tags this reader has no use for (VERS, TYPE, HMCK, DPWT, PBKY, ...) are skipped.
struct KeyBag
{
    QByteArray salt;  // SALT, for the HMAC-SHA-1 round
    quint32 iterations = 0;  // ITER
    std::optional<QByteArray> dpsl;  // DPSL and DPIC, the HMAC-SHA-256 round (iOS 10.2 and later)
    std::optional<quint32> dpic;
    std::vector<ClassRecord> classes;
};

// The largest iteration counts a bag may ask for, so that a crafted bag cannot hold the load in
// the key derivation for long (both rounds at their bounds take 20 to 32 s on a shared 2026
// machine). Phones write DPIC 10,000,000 (iOS 10.2 and later) and ITER 10,000, in the bags of iOS 10.0
// and 10.1 too.
inline constexpr quint32 maxDoubleIterations = 50'000'000;  // DPIC, HMAC-SHA-256
inline constexpr quint32 maxIterations = 10'000'000;  // ITER, HMAC-SHA-1

// The bag, or nothing when a record runs past the end, an integer is not 4 bytes, a WPKY is not
// 40 bytes, a class record lacks CLAS or WPKY, a class comes twice, the header lacks SALT or
// ITER, only one of DPSL and DPIC is there, ITER or DPIC is 0 or past its bound, or there is no
// class record.
std::optional<KeyBag> parseKeyBag(QByteArrayView bytes);

}  // namespace quillo::backup
