#include "messages/Messages.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace quillo {

namespace {

// An attributedBody is an archived attributed string (a typedstream). Its characters follow the
// first "NSString" class name: within 16 bytes comes the data byte '+', then the length in the
// archive's compact integer form (0x81: two bytes little-endian follow; 0x82: four bytes; any
// other byte is the length itself), then the UTF-8 bytes.
constexpr std::array<char, 8> marker = { 'N', 'S', 'S', 't', 'r', 'i', 'n', 'g' };
constexpr qsizetype window = 16;
constexpr uchar dataByte = 0x2B;
constexpr uchar length16 = 0x81;
constexpr uchar length32 = 0x82;

qint64 littleEndian(const uchar* bytes, int count)
{
    qint64 value = 0;
    for (int k = count - 1; k >= 0; --k) {
        value = value * 256 + bytes[k];
    }
    return value;
}

}  // namespace

std::optional<QString> MessagesDB::decodeAttributed(QByteArrayView blob)
{
    const qint64 n = blob.size();
    if (n <= qint64(marker.size())) {
        return std::nullopt;
    }
    const auto found = std::search(blob.begin(), blob.end(), marker.begin(), marker.end());
    if (found == blob.end()) {
        return std::nullopt;
    }
    const auto bytes = reinterpret_cast<const uchar*>(blob.data());
    const qint64 p = (found - blob.begin()) + qint64(marker.size());
    const qint64 w = std::min(p + window, n);
    qint64 q = p;
    while (q < w && bytes[q] != dataByte) {
        ++q;
    }
    if (q + 1 >= n) {
        return std::nullopt;
    }
    const uchar b = bytes[q + 1];
    qint64 length = b;
    qint64 start = q + 2;
    if (b == length16 || b == length32) {
        const int width = b == length16 ? 2 : 4;
        if (q + 1 + width >= n) {
            return std::nullopt;
        }
        length = littleEndian(bytes + q + 2, width);
        start = q + 2 + width;
    }
    if (length == 0 || start + length > n) {
        return std::nullopt;
    }
    QStringDecoder utf8(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(QByteArrayView(blob.data() + start, length));
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace quillo
