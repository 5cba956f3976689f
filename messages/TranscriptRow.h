#pragma once

#include <QByteArrayView>

#include "messages/Statement.h"

namespace quillo {

// What one row of the transcript's statement gives its line. The views lie in the statement's
// current row, or in a copy of it, and hold as long as that does.
struct TranscriptRow
{
    qint64 date = 0;
    bool fromMe = false;
    QByteArrayView text;  // up to its first NUL
    // The archived body, read only when the text is empty; absent when NULL or empty.
    bool hasAttributed = false;
    QByteArrayView attributed;
    bool hasHandle = false;  // false when the sender's handle is NULL
    QByteArrayView handle;
    bool hasAttachments = false;
    QByteArrayView mimeType;  // of the first attachment, read only when the row has attachments
};

// The current row of the transcript's statement, its views in the statement's own memory.
inline TranscriptRow transcriptRow(const Statement& row)
{
    TranscriptRow read;
    read.date = row.integer(0);
    read.fromMe = row.integer(1) == 1;
    read.text = row.utf8(2);
    if (read.text.isEmpty()) {
        if (const void* blob = sqlite3_column_blob(row.handle(), 3)) {
            read.hasAttributed = true;
            read.attributed = QByteArrayView(static_cast<const char*>(blob), sqlite3_column_bytes(row.handle(), 3));
        }
    }
    read.hasHandle = !row.isNull(4);
    if (read.hasHandle) {
        read.handle = row.utf8(4);
    }
    read.hasAttachments = row.integer(5) == 1;
    if (read.hasAttachments) {
        read.mimeType = row.utf8(6);
    }
    return read;
}

}  // namespace quillo
