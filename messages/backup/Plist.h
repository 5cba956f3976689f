#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include <plist/plist.h>

#include "messages/backup/Backup.h"
#include "messages/backup/PlistShape.h"

namespace quillo::backup {

// An owned property-list tree (libplist reads both the XML and the binary form).
struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// The tree held by `bytes`, checked against `bounds` before libplist reads them: notABackup when
// they are not a property list, damaged when they are past a bound.
std::variant<Plist, Failure> parsePlist(QByteArrayView bytes, const PlistBounds& bounds);

// The value of `key` in the dictionary `dict`, when it is there with that type. Null nodes and
// nodes that are not dictionaries answer nothing.
plist_t dictItem(plist_t dict, const char* key, plist_type type);
std::optional<QString> dictString(plist_t dict, const char* key);
std::optional<bool> dictBool(plist_t dict, const char* key);
std::optional<quint64> dictUnsigned(plist_t dict, const char* key);
std::optional<QByteArray> dictData(plist_t dict, const char* key);
// A date as seconds since 2001-01-01 00:00:00 UTC, libplist's own epoch.
std::optional<double> dictDate(plist_t dict, const char* key);

}  // namespace quillo::backup
