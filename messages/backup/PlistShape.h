#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace quillo::backup {

// How far one kind of property list may go before libplist is let near it. libplist parses by
// recursion and copies a shared object of a binary list at every place that refers to it, so what
// it builds is bounded by the depth and by the nodes and payload bytes once every shared
// reference is expanded, not by the size of the file.
struct PlistBounds
{
    qsizetype bytes = 0;  // of the file, or of the `file` column's blob
    int depth = 0;  // containers and leaves on the longest path from the root, the root included
    qint64 nodes = 0;  // every node once expanded, dictionary keys included
    // Payload bytes once expanded (strings, data, numbers): sound lists share strings and data a
    // little (a binary writer stores each distinct value once), never by more than this factor.
    static constexpr qint64 expansion = 4;
    qint64 expandedBytes() const { return expansion * bytes; }
};

// Far above what phones, Finder, iTunes and idevicebackup2 write, and small enough that libplist's
// tree of the largest stays within some hundred megabytes. Status.plist holds half a dozen keys;
// Manifest.plist the keybag and one small dictionary per installed application; Info.plist adds an
// icon and the store's metadata for each application (a few megabytes on a phone with hundreds of
// them); a `file` record is a keyed archive of a dozen objects and the file's extended attributes.
inline constexpr PlistBounds statusPlistBounds { 64 * 1024, 16, 1'000 };
inline constexpr PlistBounds manifestPlistBounds { 16 * 1024 * 1024, 32, 500'000 };
inline constexpr PlistBounds infoPlistBounds { 32 * 1024 * 1024, 32, 500'000 };
inline constexpr PlistBounds fileRecordBounds { 1024 * 1024, 16, 10'000 };

enum class PlistShape
{
    fits,
    malformed,  // not a property list libplist could read: not the binary form, nor XML it accepts
    pastBounds,  // a property list, or one in the making, past one of the bounds (a cycle of references too)
};

// Walks the bytes without recursion, in time and memory linear in their size, and without
// expanding anything. Bytes starting "bplist00" are the binary form, anything else XML; a list
// that fits is read by libplist in that same form.
PlistShape plistShape(QByteArrayView bytes, const PlistBounds& bounds);
PlistShape binaryPlistShape(QByteArrayView bytes, const PlistBounds& bounds);
PlistShape xmlPlistShape(QByteArrayView bytes, const PlistBounds& bounds);

// True for the binary form's signature.
bool isBinaryPlist(QByteArrayView bytes);

}  // namespace quillo::backup
