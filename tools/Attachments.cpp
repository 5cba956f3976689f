/*
 * Makes up the name, type identifier, size and storage path of a message attachment.
 * attachmentFacts looks the MIME type up in a fixed table and falls back to generic facts, and
 * attachmentPath places a given name in a folder tree. Neither keeps state or touches the disk, so
 * equal arguments give equal results.
 */
#include "tools/Attachments.h"

#include <array>

#include <QLatin1StringView>

namespace quillo::tools {

namespace {

struct Kind
{
    QLatin1StringView mimeType;
    QLatin1StringView uti;
    QLatin1StringView namePattern;  // %1 is a four-digit number
    qint64 typicalBytes;
};

constexpr std::array kinds {
    Kind { QLatin1StringView("image/jpeg"), QLatin1StringView("public.jpeg"), QLatin1StringView("IMG_%1.jpeg"),
        2'400'000 },
    Kind { QLatin1StringView("image/heic"), QLatin1StringView("public.heic"), QLatin1StringView("IMG_%1.HEIC"),
        1'800'000 },
    Kind { QLatin1StringView("image/png"), QLatin1StringView("public.png"), QLatin1StringView("IMG_%1.PNG"), 900'000 },
    Kind { QLatin1StringView("video/quicktime"), QLatin1StringView("com.apple.quicktime-movie"),
        QLatin1StringView("IMG_%1.MOV"), 24'000'000 },
    Kind { QLatin1StringView("audio/x-m4a"), QLatin1StringView("com.apple.m4a-audio"),
        QLatin1StringView("Voice Memo %1.m4a"), 350'000 },
    Kind { QLatin1StringView("application/pdf"), QLatin1StringView("com.adobe.pdf"),
        QLatin1StringView("Document %1.pdf"), 420'000 },
};

}  // namespace

AttachmentFacts attachmentFacts(const QString& mimeType, quint64 hash)
{
    // 1000 plus a remainder below 9000 stays within four digits: hash 12345 leaves 3345, so the
    // number is 4345.
    const QString number = QString::number(1000 + hash % 9000);
    const qint64 bytes = static_cast<qint64>(hash % 1000);
    for (const Kind& kind : kinds) {
        if (mimeType == kind.mimeType) {
            // Sizes run from half the typical size to just under one and a half times it. Hash
            // 12345 leaves 345, so a JPEG gets 1'200'000 + 828'000 = 2'028'000 bytes.
            return { QString(kind.namePattern).arg(number), QString(kind.uti),
                kind.typicalBytes / 2 + kind.typicalBytes * bytes / 1000 };
        }
    }
    if (mimeType.isEmpty()) {
        return { number + QStringLiteral(".pluginPayloadAttachment"),
            QStringLiteral("dyn.age80q2pssvu1g8pftb4gn5xxrf106"), 2000 + bytes };
    }
    // What follows the first slash becomes the extension: "text/vcard" gives "Attachment
    // 4345.vcard".
    const QString extension = mimeType.section(QLatin1Char('/'), 1);
    return { QStringLiteral("Attachment %1.").arg(number) + extension, QStringLiteral("public.data"), 50'000 + bytes };
}

QString attachmentPath(const QString& guid, const QString& transferName, quint64 hash)
{
    // The low byte names the outer folder in hex, the bits above it the inner one in decimal: hash
    // 12345 (0x3039) gives "39/48".
    const QString bucket = QStringLiteral("%1").arg(hash % 256, 2, 16, QLatin1Char('0'));
    const QString shelf = QStringLiteral("%1").arg((hash >> 8) % 100, 2, 10, QLatin1Char('0'));
    return QStringLiteral("~/Library/Messages/Attachments/") + bucket + QLatin1Char('/') + shelf + QLatin1Char('/')
        + guid + QLatin1Char('/') + transferName;
}

}  // namespace quillo::tools
