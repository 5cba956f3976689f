#pragma once

#include <QString>

namespace quillo::tools {

// What the Messages application records about a received or sent file.
struct AttachmentFacts
{
    QString transferName;  // the file's own name, e.g. "IMG_1234.jpeg"
    QString uti;  // the uniform type identifier, e.g. "public.jpeg"
    qint64 totalBytes = 0;
};

// Plausible facts for a file of the MIME type (empty for an unknown type), varied by `hash`.
AttachmentFacts attachmentFacts(const QString& mimeType, quint64 hash);

// Where Messages keeps the file: "~/Library/Messages/Attachments/<xx>/<nn>/<guid>/<name>".
QString attachmentPath(const QString& guid, const QString& transferName, quint64 hash);

}  // namespace quillo::tools
