#include "messages/backup/Plist.h"
#include "messages/backup/PlistShape.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using quillo::backup::PlistBounds;

// Aborts, which libFuzzer reports, when libplist built a tree past the bounds the check let
// through: the check must never see less than libplist does. Keys count as nodes, as the check
// counts them.
void requireWithin(plist_t root, const PlistBounds& bounds)
{
    std::vector<std::pair<plist_t, int>> pending { { root, 1 } };
    std::int64_t nodes = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        ++nodes;
        if (depth > bounds.depth || nodes > bounds.nodes) {
            std::abort();
        }
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
                pending.emplace_back(plist_array_get_item(node, i), depth + 1);
            }
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                std::free(key);
                if (value == nullptr) {
                    break;
                }
                ++nodes;
                pending.emplace_back(value, depth + 1);
            }
            std::free(it);
        }
    }
}

}  // namespace

// Any bytes may stand in a backup's property lists and in Manifest.db's `file` column: under each
// kind's bounds, the shape check must end soon, and what it lets through libplist must be read
// without a crash or a deep recursion, into a tree within those bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillo::backup;
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    for (const PlistBounds& bounds : { statusPlistBounds, manifestPlistBounds, infoPlistBounds, fileRecordBounds }) {
        const auto parsed = parsePlist(bytes, bounds);
        if (const auto* tree = std::get_if<Plist>(&parsed)) {
            requireWithin(tree->get(), bounds);
        }
    }
    return 0;
}
