/*
 * Builds property lists in memory, in XML or binary form, that are deeply nested, heavily shared
 * or circular, as input for exercising a parser. The binary builders identify objects by their
 * position in a list, encode each one and hand the list to binaryPlist(), which adds the header,
 * offset table and trailer. References are not checked against the list, which is what lets an
 * array name itself.
 */
#include "tools/HostilePlists.h"

namespace quillo::tools {

namespace {

// Keeps only the low `width` bytes, so callers must choose a width that fits the value.
QByteArray bigEndian(quint64 value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8) {
        bytes[i] = static_cast<char>(value & 0xff);
    }
    return bytes;
}

// A marker whose count is `count`: in its low nibble, or after it as an 8-byte integer object.
QByteArray marker(int type, quint64 count)
{
    // A low nibble of 15 announces a separate count, so 14 is the largest stored inline: type 0xa
    // gives 0xa3 for 3 items, but 0xaf 0x13 and eight bytes ending in 0x14 for 20.
    if (count < 15) {
        return QByteArray(1, static_cast<char>((type << 4) | static_cast<int>(count)));
    }
    return QByteArray(1, static_cast<char>((type << 4) | 0x0f)) + '\x13' + bigEndian(count, 8);
}

int refWidth(qsizetype objects)
{
    return objects <= 0xff ? 1 : objects <= 0xffff ? 2 : objects <= 0xffffff ? 3 : 4;
}

}  // namespace

QByteArray binaryArray(const QList<quint64>& refs, int refSize)
{
    QByteArray bytes = marker(0xa, static_cast<quint64>(refs.size()));
    for (const quint64 ref : refs) {
        bytes += bigEndian(ref, refSize);
    }
    return bytes;
}

QByteArray binaryPlist(const QList<QByteArray>& objects, int refSize)
{
    QByteArray bytes("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets.append(static_cast<quint64>(bytes.size()));
        bytes += object;
    }
    const auto table = static_cast<quint64>(bytes.size());
    // Object offsets are all below `table`, so a width that holds `table` holds them too.
    const int offsetSize = table <= 0xffff ? 2 : table <= 0xffffffff ? 4 : 8;
    for (const quint64 offset : offsets) {
        bytes += bigEndian(offset, offsetSize);
    }
    bytes += QByteArray(6, '\0') + static_cast<char>(offsetSize) + static_cast<char>(refSize);
    return bytes + bigEndian(static_cast<quint64>(objects.size()), 8) + bigEndian(0, 8) + bigEndian(table, 8);
}

QByteArray nestedXmlPlist(int depth)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth)
        + QByteArray("</array>").repeated(depth) + "</plist>\n";
}

QByteArray nestedBinaryPlist(int depth)
{
    const int width = refWidth(depth);
    QList<QByteArray> objects;
    // Object i - 1 refers to object i: depth 3 gives [1], [2] and the empty array.
    for (int i = 1; i < depth; ++i) {
        objects.append(binaryArray({ static_cast<quint64>(i) }, width));
    }
    objects.append(binaryArray({}, width));
    return binaryPlist(objects, width);
}

QByteArray sharingBinaryPlist(int levels)
{
    QList<QByteArray> objects;
    for (int i = 1; i < levels; ++i) {
        // One-byte references reach index 255, so `levels` can be at most 256. Three levels expand
        // to 1 + 2 + 4 = 7 arrays.
        objects.append(binaryArray({ static_cast<quint64>(i), static_cast<quint64>(i) }, 1));
    }
    objects.append(binaryArray({}, 1));
    return binaryPlist(objects, 1);
}

QByteArray selfHoldingBinaryPlist()
{
    return binaryPlist({ binaryArray({ 0 }, 1) }, 1);
}

QByteArray sharedDataBinaryPlist(qsizetype dataBytes, int references)
{
    const QByteArray data = marker(0x4, static_cast<quint64>(dataBytes)) + QByteArray(dataBytes, 'd');
    return binaryPlist({ binaryArray(QList<quint64>(references, 1), 1), data }, 1);
}

}  // namespace quillo::tools
