/*
 * Reduces a full name to its first space-separated word.
 */
#include "model/SenderName.h"

#include "l10n/L10n.h"

#include <QStringList>

namespace quillo {

QString senderName(const QString& fullName)
{
    // Without SkipEmptyParts, a leading space would yield an empty name.
    const QStringList words = fullName.split(u' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? L::t(QStringLiteral("me")) : words.first();
}

}  // namespace quillo
