#include "messages/backup/PlistShape.h"

#include <algorithm>
#include <optional>
#include <vector>

// The binary form: "bplist00", the objects, a table of their offsets, and a 32-byte trailer (the
// offsets' and the references' widths in bytes, the number of objects, the root's index and where
// the table starts, big-endian). An object starts with a marker byte: its type in the high nibble,
// a count in the low one (15: an integer object with the count follows). Arrays and sets hold
// references (indexes into the table), dictionaries their keys' and then their values'.
namespace quillo::backup {

namespace {

constexpr qsizetype headerSize = 8;
constexpr qsizetype trailerSize = 32;

struct Trailer
{
    int offsetSize = 0;
    int refSize = 0;
    quint64 objects = 0;
    quint64 root = 0;
    quint64 table = 0;  // where the offset table starts; the objects lie before it
};

// One object as the walk sees it: its payload and where its references are.
struct Object
{
    quint64 payload = 0;
    qsizetype refs = 0;  // offset of the first reference
    quint64 refCount = 0;
    quint64 keys = 0;  // a dictionary's: the first references are its keys'
};

// An object's expanded totals, kept once it is walked (a shared one is walked once).
struct Totals
{
    quint64 nodes = 0;
    quint64 bytes = 0;
    int depth = 0;
};

enum class Mark : unsigned char
{
    unseen,
    open,  // on the path being walked: a reference to it is a cycle
    done,
};

quint64 bigEndian(QByteArrayView bytes, qsizetype at, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

std::optional<Trailer> readTrailer(QByteArrayView bytes)
{
    if (bytes.size() < headerSize + trailerSize + 1) {
        return std::nullopt;
    }
    const qsizetype at = bytes.size() - trailerSize;
    Trailer trailer;
    trailer.offsetSize = static_cast<unsigned char>(bytes[at + 6]);
    trailer.refSize = static_cast<unsigned char>(bytes[at + 7]);
    trailer.objects = bigEndian(bytes, at + 8, 8);
    trailer.root = bigEndian(bytes, at + 16, 8);
    trailer.table = bigEndian(bytes, at + 24, 8);
    const auto tableRoom = static_cast<quint64>(at) - std::min(trailer.table, static_cast<quint64>(at));
    const bool sound = trailer.offsetSize >= 1 && trailer.offsetSize <= 8 && trailer.refSize >= 1
        && trailer.refSize <= 8 && trailer.objects >= 1 && trailer.root < trailer.objects
        && trailer.table >= static_cast<quint64>(headerSize) && trailer.table <= static_cast<quint64>(at)
        && trailer.objects <= tableRoom / static_cast<quint64>(trailer.offsetSize);
    return sound ? std::optional(trailer) : std::nullopt;
}

class Walk
{
public:
    Walk(QByteArrayView bytes, const Trailer& trailer, const PlistBounds& bounds)
        : m_bytes(bytes)
        , m_trailer(trailer)
        , m_bounds(bounds)
        , m_marks(trailer.objects, Mark::unseen)
        , m_totals(trailer.objects)
    {
    }

    PlistShape run();

private:
    struct Frame
    {
        quint64 index = 0;
        Object object;
        quint64 next = 0;  // the next reference to follow
        Totals totals;
    };

    // Where the offset of object `index` lies in the table.
    qsizetype entryOf(quint64 index) const
    {
        return static_cast<qsizetype>(m_trailer.table) + static_cast<qsizetype>(index) * m_trailer.offsetSize;
    }
    std::optional<Object> object(quint64 index) const;
    std::optional<quint64> scalar(int type, int low, qsizetype at) const;
    std::optional<quint64> count(qsizetype& at, int low) const;
    bool fitsBefore(qsizetype at, quint64 count, quint64 width) const;
    bool isKey(quint64 index) const;
    std::optional<PlistShape> enter(quint64 index);
    bool add(Totals& to, const Totals& child) const;

    QByteArrayView m_bytes;
    Trailer m_trailer;
    PlistBounds m_bounds;
    std::vector<Mark> m_marks;
    std::vector<Totals> m_totals;
    std::vector<Frame> m_path;
};

// The payload of a scalar whose marker is `type` and `low`, at `at`; nothing when libplist would
// not read it.
std::optional<quint64> Walk::scalar(int type, int low, qsizetype at) const
{
    switch (type) {
    case 0x0:  // null, false, true
        return low == 0x0 || low == 0x8 || low == 0x9 ? std::optional<quint64>(0) : std::nullopt;
    case 0x1:  // integers of 1, 2, 4, 8 or 16 bytes
    case 0x2:  // reals of 4 or 8
    case 0x3:  // the date, a real of 8
    case 0x8:  // a UID of 1 to 16 bytes
        break;
    default:
        return std::nullopt;
    }
    const quint64 payload = type == 0x8 ? static_cast<quint64>(low) + 1 : quint64(1) << std::min(low, 4);
    if ((type == 0x1 && low > 4) || (type == 0x2 && low != 2 && low != 3) || (type == 0x3 && low != 3)
        || !fitsBefore(at, payload, 1)) {
        return std::nullopt;
    }
    return payload;
}

bool Walk::fitsBefore(qsizetype at, quint64 count, quint64 width) const
{
    const auto end = static_cast<qsizetype>(m_trailer.table);
    return at <= end && count <= static_cast<quint64>(end - at) / width;
}

// The count of a marker whose low nibble is `low`; `at` is just past the marker, and moves past
// the integer object that holds the count when there is one.
std::optional<quint64> Walk::count(qsizetype& at, int low) const
{
    if (low != 0x0f) {
        return static_cast<quint64>(low);
    }
    if (!fitsBefore(at, 1, 1)) {
        return std::nullopt;
    }
    const auto marker = static_cast<unsigned char>(m_bytes[at]);
    const int width = 1 << (marker & 0x0f);
    if ((marker & 0xf0) != 0x10 || width > 8 || !fitsBefore(at + 1, 1, static_cast<quint64>(width))) {
        return std::nullopt;
    }
    const quint64 value = bigEndian(m_bytes, at + 1, width);
    at += 1 + width;
    return value;
}

std::optional<Object> Walk::object(quint64 index) const
{
    const quint64 offset = bigEndian(m_bytes, entryOf(index), m_trailer.offsetSize);
    if (offset < static_cast<quint64>(headerSize) || offset >= m_trailer.table) {
        return std::nullopt;
    }
    qsizetype at = static_cast<qsizetype>(offset);
    const auto marker = static_cast<unsigned char>(m_bytes[at++]);
    const int type = marker >> 4;
    const int low = marker & 0x0f;
    Object found;
    if (type == 0x0 || type == 0x1 || type == 0x2 || type == 0x3 || type == 0x8) {
        const std::optional<quint64> payload = scalar(type, low, at);
        found.payload = payload.value_or(0);
        return payload ? std::optional(found) : std::nullopt;
    }
    const std::optional<quint64> items = count(at, low);
    if (!items) {
        return std::nullopt;
    }
    // Data and ASCII strings of bytes, UTF-16 strings of units (up to 3 bytes each once in UTF-8).
    if (type == 0x4 || type == 0x5 || type == 0x6) {
        const quint64 unit = type == 0x6 ? 2 : 1;
        if (!fitsBefore(at, *items, unit)) {
            return std::nullopt;
        }
        found.payload = type == 0x6 ? *items * 3 : *items;
        return found;
    }
    if (type != 0xa && type != 0xc && type != 0xd) {
        return std::nullopt;
    }
    found.refs = at;
    found.refCount = type == 0xd ? *items * 2 : *items;
    found.keys = type == 0xd ? *items : 0;
    if ((type == 0xd && *items > (quint64(1) << 62))
        || !fitsBefore(at, found.refCount, static_cast<quint64>(m_trailer.refSize))) {
        return std::nullopt;
    }
    return found;
}

// A dictionary key must be a string without a NUL, which libplist's own accessors assert.
bool Walk::isKey(quint64 index) const
{
    const quint64 offset = bigEndian(m_bytes, entryOf(index), m_trailer.offsetSize);
    if (offset < static_cast<quint64>(headerSize) || offset >= m_trailer.table) {
        return false;
    }
    qsizetype at = static_cast<qsizetype>(offset);
    const auto marker = static_cast<unsigned char>(m_bytes[at++]);
    const int type = marker >> 4;
    const std::optional<quint64> units = type == 0x5 || type == 0x6 ? count(at, marker & 0x0f) : std::nullopt;
    const quint64 unit = type == 0x6 ? 2 : 1;
    if (!units || !fitsBefore(at, *units, unit)) {
        return false;
    }
    for (quint64 i = 0; i < *units; ++i) {
        if (bigEndian(m_bytes, at + static_cast<qsizetype>(i * unit), static_cast<int>(unit)) == 0) {
            return false;
        }
    }
    return true;
}

bool Walk::add(Totals& to, const Totals& child) const
{
    to.nodes += child.nodes;
    to.bytes += child.bytes;
    to.depth = std::max(to.depth, child.depth + 1);
    return to.nodes <= static_cast<quint64>(m_bounds.nodes)
        && to.bytes <= static_cast<quint64>(m_bounds.expandedBytes()) && to.depth <= m_bounds.depth;
}

std::optional<PlistShape> Walk::enter(quint64 index)
{
    if (m_path.size() >= static_cast<size_t>(m_bounds.depth)) {
        return PlistShape::pastBounds;
    }
    const std::optional<Object> found = object(index);
    if (!found) {
        return PlistShape::malformed;
    }
    m_marks[index] = Mark::open;
    m_path.push_back({ index, *found, 0, { 1, found->payload, 1 } });
    return std::nullopt;
}

PlistShape Walk::run()
{
    if (const auto shape = enter(m_trailer.root)) {
        return *shape;
    }
    while (!m_path.empty()) {
        Frame& frame = m_path.back();
        if (frame.next == frame.object.refCount) {
            const Totals totals = frame.totals;
            m_marks[frame.index] = Mark::done;
            m_totals[frame.index] = totals;
            m_path.pop_back();
            if (!m_path.empty() && !add(m_path.back().totals, totals)) {
                return PlistShape::pastBounds;
            }
            continue;
        }
        const bool key = frame.next < frame.object.keys;
        const qsizetype at = frame.object.refs + static_cast<qsizetype>(frame.next++) * m_trailer.refSize;
        const quint64 child = bigEndian(m_bytes, at, m_trailer.refSize);
        if (child >= m_trailer.objects || (key && !isKey(child))) {
            return PlistShape::malformed;
        }
        if (m_marks[child] == Mark::done && !add(frame.totals, m_totals[child])) {
            return PlistShape::pastBounds;
        }
        if (m_marks[child] == Mark::open) {
            return PlistShape::pastBounds;
        }
        if (m_marks[child] == Mark::unseen) {
            if (const auto shape = enter(child)) {
                return *shape;
            }
        }
    }
    return PlistShape::fits;
}

}  // namespace

bool isBinaryPlist(QByteArrayView bytes)
{
    return bytes.startsWith("bplist00");
}

PlistShape binaryPlistShape(QByteArrayView bytes, const PlistBounds& bounds)
{
    if (bytes.size() > bounds.bytes) {
        return PlistShape::pastBounds;
    }
    const std::optional<Trailer> trailer = readTrailer(bytes);
    if (!isBinaryPlist(bytes) || !trailer) {
        return PlistShape::malformed;
    }
    // Every object of a sound list is reached from the root, so there are never more than nodes.
    if (trailer->objects > static_cast<quint64>(bounds.nodes)) {
        return PlistShape::pastBounds;
    }
    return Walk(bytes, *trailer, bounds).run();
}

PlistShape plistShape(QByteArrayView bytes, const PlistBounds& bounds)
{
    return isBinaryPlist(bytes) ? binaryPlistShape(bytes, bounds) : xmlPlistShape(bytes, bounds);
}

}  // namespace quillo::backup
