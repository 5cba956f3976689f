#include "tools/ArchivedString.h"

#include <initializer_list>

#include <QByteArrayView>

namespace quillo::tools {

namespace {

// Back-references into the archive's tables of shared strings and of objects. The mutable class
// chain has two more classes, so later references to them move up.
struct References
{
    quint8 objectClass;  // the NSObject class
    quint8 stringClass;  // the NSString class
    quint8 plusType;  // the "+" type of the string's bytes
    quint8 intType;  // the "i" type
};

void putBytes(QByteArray& out, std::initializer_list<quint8> bytes)
{
    for (const quint8 byte : bytes) {
        out.append(static_cast<char>(byte));
    }
}

void putLittleEndian(QByteArray& out, quint64 value, int width)
{
    for (int i = 0; i < width; ++i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// The archive's compact integer: one byte below 128, else 0x81 and two bytes, else 0x82 and four.
void putCount(QByteArray& out, quint64 value)
{
    if (value < 128) {
        out.append(static_cast<char>(value));
    } else if (value <= 0xFFFF) {
        out.append('\x81');
        putLittleEndian(out, value, 2);
    } else {
        out.append('\x82');
        putLittleEndian(out, value, 4);
    }
}

void putString(QByteArray& out, QByteArrayView text)
{
    putCount(out, static_cast<quint64>(text.size()));
    out.append(text);
}

void putHeader(QByteArray& out)
{
    putBytes(out, { 0x04 });
    putString(out, "streamtyped");
    putBytes(out, { 0x81, 0xE8, 0x03, 0x84, 0x01, 0x40, 0x84, 0x84, 0x84 });
}

References putMutableChain(QByteArray& out)
{
    putString(out, "NSMutableAttributedString");
    putBytes(out, { 0x00, 0x84, 0x84 });
    putString(out, "NSAttributedString");
    putBytes(out, { 0x00, 0x84, 0x84 });
    putString(out, "NSObject");
    putBytes(out, { 0x00, 0x85, 0x92, 0x84, 0x84, 0x84 });
    putString(out, "NSMutableString");
    putBytes(out, { 0x01, 0x84, 0x84 });
    putString(out, "NSString");
    putBytes(out, { 0x01, 0x95, 0x84, 0x01, 0x2B });
    return { 0x95, 0x98, 0x98, 0x9B };
}

References putImmutableChain(QByteArray& out)
{
    putString(out, "NSAttributedString");
    putBytes(out, { 0x00, 0x84, 0x84 });
    putString(out, "NSObject");
    putBytes(out, { 0x00, 0x85, 0x92, 0x84, 0x84, 0x84 });
    putString(out, "NSString");
    putBytes(out, { 0x01, 0x94, 0x84, 0x01, 0x2B });
    return { 0x94, 0x96, 0x96, 0x99 };
}

// One attribute run over the whole string: a dictionary holding the message part number 0.
void putAttributes(QByteArray& out, quint64 runLength, const References& refs)
{
    putBytes(out, { 0x86, 0x84 });
    putString(out, "iI");
    putBytes(out, { 0x01 });
    putCount(out, runLength);
    putBytes(out, { 0x92, 0x84, 0x84, 0x84 });
    putString(out, "NSDictionary");
    putBytes(out, { 0x00, refs.objectClass, 0x84 });
    putString(out, "i");
    putBytes(out, { 0x01, 0x92, 0x84, refs.stringClass, refs.plusType });
    putString(out, "__kIMMessagePartAttributeName");
    putBytes(out, { 0x86, 0x92, 0x84, 0x84, 0x84 });
    putString(out, "NSNumber");
    putBytes(out, { 0x00, 0x84, 0x84 });
    putString(out, "NSValue");
    putBytes(out, { 0x00, refs.objectClass, 0x84 });
    putString(out, "*");
    putBytes(out, { 0x84, refs.intType, refs.intType, 0x00, 0x86, 0x86, 0x86 });
}

QByteArray archived(const QByteArray& utf8, quint64 runLength, ArchivedClass archivedClass)
{
    QByteArray out;
    out.reserve(utf8.size() + 200);
    putHeader(out);
    const References refs
        = archivedClass == ArchivedClass::mutableAttributedString ? putMutableChain(out) : putImmutableChain(out);
    putString(out, utf8);
    putAttributes(out, runLength, refs);
    return out;
}

}  // namespace

QByteArray archivedAttributedString(const QString& text, ArchivedClass archivedClass)
{
    return archived(text.toUtf8(), static_cast<quint64>(text.size()), archivedClass);
}

QByteArray archivedAttributedUtf8(const QByteArray& utf8, ArchivedClass archivedClass)
{
    return archived(utf8, static_cast<quint64>(QString::fromUtf8(utf8).size()), archivedClass);
}

}  // namespace quillo::tools
