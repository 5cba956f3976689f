/*
 * Turns one archived file record into a FileRecord. The property list is parsed within fixed
 * bounds, the UID under "$top" is followed into "$objects" to reach the record, and size, class
 * and key are read from there. A key takes a second UID step and is then split into its class and
 * its wrapped bytes. Nodes are borrowed from the parsed tree, while the record returned holds
 * copies and outlives it.
 */
#include "messages/backup/FileRecord.h"
#include "messages/backup/Plist.h"

#include <QtEndian>
#include <limits>

namespace quillo::backup {

namespace {

constexpr qsizetype wrappedKeySize = 40;

// The object a UID node refers to, or null.
plist_t resolve(plist_t objects, plist_t node)
{
    if (node == nullptr || plist_get_node_type(node) != PLIST_UID) {
        return nullptr;
    }
    uint64_t index = 0;
    plist_get_uid_val(node, &index);
    // The range is checked on the 64-bit index, before the cast: 4294967296 would otherwise become
    // 0 and name the wrong object.
    if (index >= plist_array_get_size(objects)) {
        return nullptr;
    }
    return plist_array_get_item(objects, static_cast<uint32_t>(index));
}

std::optional<QByteArray> keyBytes(plist_t objects, plist_t root)
{
    plist_t key = resolve(objects, plist_dict_get_item(root, "EncryptionKey"));
    if (key != nullptr && plist_get_node_type(key) == PLIST_DICT) {
        return dictData(key, "NS.data");
    }
    if (key != nullptr && plist_get_node_type(key) == PLIST_DATA) {
        uint64_t length = 0;
        const char* data = plist_get_data_ptr(key, &length);
        // Copies the bytes, since the pointer belongs to the node and the tree is freed when
        // parseFileRecord returns.
        return QByteArray(data, static_cast<qsizetype>(length));
    }
    return std::nullopt;
}

}  // namespace

std::optional<WrappedKey> parseWrappedKey(QByteArrayView bytes)
{
    // The length must be exactly 44. Bytes 03 00 00 00 followed by 40 more give class 3 and those
    // 40 as the wrapped key.
    if (bytes.size() != 4 + wrappedKeySize) {
        return std::nullopt;
    }
    WrappedKey key;
    key.protectionClass = qFromLittleEndian<quint32>(bytes.data());
    key.wrapped = bytes.sliced(4).toByteArray();
    return key;
}

std::optional<FileRecord> parseFileRecord(QByteArrayView archive)
{
    const auto parsed = parsePlist(archive, fileRecordBounds);
    const auto* tree = std::get_if<Plist>(&parsed);
    if (tree == nullptr) {
        return std::nullopt;
    }
    plist_t objects = dictItem(tree->get(), "$objects", PLIST_ARRAY);
    plist_t top = dictItem(tree->get(), "$top", PLIST_DICT);
    if (objects == nullptr || top == nullptr) {
        return std::nullopt;
    }
    plist_t root = resolve(objects, plist_dict_get_item(top, "root"));
    const auto size = dictUnsigned(root, "Size");
    // The list holds an unsigned size; one above the qint64 maximum would become negative in the
    // record.
    if (!size || *size > static_cast<quint64>(std::numeric_limits<qint64>::max())) {
        return std::nullopt;
    }
    FileRecord record;
    record.size = static_cast<qint64>(*size);
    record.protectionClass = static_cast<quint32>(dictUnsigned(root, "ProtectionClass").value_or(0));
    // A key that is present but unreadable fails the whole record. Leaving it empty would make an
    // encrypted file look like one without a key.
    if (plist_dict_get_item(root, "EncryptionKey") != nullptr) {
        const auto bytes = keyBytes(objects, root);
        record.key = bytes ? parseWrappedKey(*bytes) : std::nullopt;
        if (!record.key) {
            return std::nullopt;
        }
    }
    return record;
}

}  // namespace quillo::backup
