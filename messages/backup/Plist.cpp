/*
 * Turns property-list bytes into an owned libplist tree and reads typed values out of its
 * dictionaries. The shape check runs first and libplist sees the bytes only if they fit. The typed
 * readers all go through dictItem, so a missing key, a wrong type and a null dictionary look the
 * same to callers. They return copies, which outlive the tree.
 */
#include "messages/backup/Plist.h"

namespace quillo::backup {

std::variant<Plist, Failure> parsePlist(QByteArrayView bytes, const PlistBounds& bounds)
{
    switch (plistShape(bytes, bounds)) {
    case PlistShape::malformed:
        return Failure::notABackup;
    case PlistShape::pastBounds:
        return Failure::damaged;
    case PlistShape::fits:
        break;
    }
    // The bounds keep the length far below what libplist's 32-bit length can say.
    plist_t root = nullptr;
    const auto length = static_cast<uint32_t>(bytes.size());
    // The same signature test picks the parser as picked the shape check, so the form that was
    // measured is the form that is read.
    if (isBinaryPlist(bytes)) {
        plist_from_bin(bytes.data(), length, &root);
    } else {
        plist_from_xml(bytes.data(), length, &root);
    }
    // The parsers' return codes are not consulted; a root still null is the sign of failure.
    if (root == nullptr) {
        return Failure::notABackup;
    }
    return Plist(root);
}

// The returned node still belongs to the tree: callers must not free it, nor use it once the
// owning Plist is gone.
plist_t dictItem(plist_t dict, const char* key, plist_type type)
{
    if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) {
        return nullptr;
    }
    plist_t item = plist_dict_get_item(dict, key);
    return item != nullptr && plist_get_node_type(item) == type ? item : nullptr;
}

std::optional<QString> dictString(plist_t dict, const char* key)
{
    plist_t item = dictItem(dict, key, PLIST_STRING);
    if (item == nullptr) {
        return std::nullopt;
    }
    uint64_t length = 0;
    // The pointer leads into the node itself; fromUtf8 copies from it, and the explicit length
    // spares a search for the terminator.
    const char* text = plist_get_string_ptr(item, &length);
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

std::optional<bool> dictBool(plist_t dict, const char* key)
{
    plist_t item = dictItem(dict, key, PLIST_BOOLEAN);
    if (item == nullptr) {
        return std::nullopt;
    }
    uint8_t value = 0;
    plist_get_bool_val(item, &value);
    return value != 0;
}

std::optional<quint64> dictUnsigned(plist_t dict, const char* key)
{
    plist_t item = dictItem(dict, key, PLIST_UINT);
    if (item == nullptr) {
        return std::nullopt;
    }
    uint64_t value = 0;
    plist_get_uint_val(item, &value);
    return value;
}

std::optional<QByteArray> dictData(plist_t dict, const char* key)
{
    plist_t item = dictItem(dict, key, PLIST_DATA);
    if (item == nullptr) {
        return std::nullopt;
    }
    uint64_t length = 0;
    const char* data = plist_get_data_ptr(item, &length);
    return QByteArray(data, static_cast<qsizetype>(length));
}

std::optional<double> dictDate(plist_t dict, const char* key)
{
    plist_t item = dictItem(dict, key, PLIST_DATE);
    if (item == nullptr) {
        return std::nullopt;
    }
    int32_t seconds = 0;
    int32_t micros = 0;
    plist_get_date_val(item, &seconds, &micros);
    // For example, 12 seconds and 500000 microseconds give 12.5.
    return static_cast<double>(seconds) + static_cast<double>(micros) / 1e6;
}

}  // namespace quillo::backup
