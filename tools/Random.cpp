/*
 * Produces repeatable pseudo-random numbers, hashes and identifiers from integer seeds. The Random
 * helpers all draw through next(), one step per call, so adding or reordering calls changes every
 * later value; hashOf() and guidOf() keep no state.
 */
#include "tools/Random.h"

namespace quillo::tools {

namespace {

quint64 splitMix64(quint64& state)
{
    state += 0x9E3779B97F4A7C15ULL;
    quint64 z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

quint64 rotateLeft(quint64 value, int shift)
{
    return (value << shift) | (value >> (64 - shift));
}

}  // namespace

Random::Random(quint64 seed)
{
    // splitMix64() advances `seed` and maps distinct states to distinct outputs, so the four words
    // cannot all be zero, a state the generator would never leave.
    for (quint64& word : m_state) {
        word = splitMix64(seed);
    }
}

quint64 Random::next()
{
    // The result and `t` must be taken before the state words change.
    const quint64 result = rotateLeft(m_state[1] * 5, 7) * 9;
    const quint64 t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = rotateLeft(m_state[3], 45);
    return result;
}

quint64 Random::below(quint64 bound)
{
    return next() % bound;
}

qint64 Random::between(qint64 low, qint64 high)
{
    // For low = -3 and high = 2 the bound is 6, giving -3 + 0..5. `high` must not be below `low`.
    return low + static_cast<qint64>(below(static_cast<quint64>(high - low) + 1));
}

double Random::unit()
{
    // 53 bits fit a double exactly, so the largest result is 1 - 2^-53.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

bool Random::chance(double probability)
{
    return unit() < probability;
}

quint64 hashOf(quint64 a, quint64 b, quint64 c)
{
    quint64 state = a;
    quint64 h = splitMix64(state);
    state = h ^ b;
    h = splitMix64(state);
    state = h ^ c;
    return splitMix64(state);
}

QString guidOf(quint64 a, quint64 b, quint64 c)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const quint64 words[2] = { hashOf(a, b, c), hashOf(c, b, a ^ 0x5A5A5A5A5A5A5A5AULL) };
    char text[36];
    int out = 0;
    for (int nibble = 0; nibble < 32; ++nibble) {
        if (nibble == 8 || nibble == 12 || nibble == 16 || nibble == 20) {
            text[out++] = '-';
        }
        // Each word supplies 16 digits, highest nibble first; with four hyphens they fill the 36
        // characters exactly.
        const quint64 word = words[nibble / 16];
        text[out++] = digits[(word >> (4 * (15 - nibble % 16))) & 0xF];
    }
    return QString::fromLatin1(text, out);
}

}  // namespace quillo::tools
