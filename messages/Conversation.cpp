/*
 * Equality and hashing agree, so equal conversations hash alike: canonically equivalent spellings
 * of id or title count as the same.
 */
#include "messages/Messages.h"

#include "messages/Text.h"

#include <QHashFunctions>

namespace quillo {

bool operator==(const Conversation& a, const Conversation& b)
{
    // The text comparisons come last, reached only when all the cheaper fields match.
    return a.chatIds == b.chatIds && a.isGroup == b.isGroup && a.count == b.count && a.last == b.last
        && text::canonicallyEqual(a.id, b.id) && text::canonicallyEqual(a.title, b.title);
}

size_t qHash(const Conversation& conversation, size_t seed)
{
    // NFC gives a precomposed "é" and "e" plus U+0301 one hash, as operator== needs.
    seed = qHashMulti(seed, text::nfc(conversation.id), conversation.chatIds.size());
    seed = qHashRange(conversation.chatIds.begin(), conversation.chatIds.end(), seed);
    // +0.0 and -0.0 are equal, so they must hash alike.
    const double last = conversation.last == 0 ? 0.0 : conversation.last;
    return qHashMulti(seed, text::nfc(conversation.title), conversation.isGroup, conversation.count, last);
}

}  // namespace quillo
