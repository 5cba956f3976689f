#include "messages/backup/FileRecord.h"
#include "messages/backup/KeyBag.h"

#include <cstddef>
#include <cstdint>

// Any bytes may stand in Manifest.plist's BackupKeyBag and in Manifest.db's `file` column: reading
// them must neither crash, nor read out of bounds, nor leak.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    static_cast<void>(quillo::backup::parseKeyBag(bytes));
    static_cast<void>(quillo::backup::parseFileRecord(bytes));
    return 0;
}
