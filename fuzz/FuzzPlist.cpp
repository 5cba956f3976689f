#include "messages/backup/Plist.h"
#include "messages/backup/PlistShape.h"

#include <cstddef>
#include <cstdint>

// Any bytes may stand in a backup's property lists and in Manifest.db's `file` column: under each
// kind's bounds, the shape check must end soon, and what it lets through libplist must be read
// without a crash, a deep recursion or an expansion past those bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillo::backup;
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    for (const PlistBounds& bounds : { statusPlistBounds, manifestPlistBounds, infoPlistBounds, fileRecordBounds }) {
        static_cast<void>(parsePlist(bytes, bounds));
    }
    return 0;
}
