#include "messages/Messages.h"

#include <cstddef>
#include <cstdint>

// Any bytes may stand in message.attributedBody: decoding must neither crash nor read out of bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static_cast<void>(quillo::MessagesDB::decodeAttributed(QByteArrayView(data, static_cast<qsizetype>(size))));
    return 0;
}
