#pragma once

#include <array>

#include <QList>
#include <QString>
#include <QtGlobal>

namespace quillo::tools {

// xoshiro256** seeded through splitmix64. The same seed gives the same sequence on every platform
// and with every standard library, which the std:: distributions do not promise.
class Random
{
public:
    explicit Random(quint64 seed);

    quint64 next();

    // Uniform in [0, bound); bound must be positive.
    quint64 below(quint64 bound);

    // Uniform in [low, high], both included.
    qint64 between(qint64 low, qint64 high);

    // Uniform in [0, 1).
    double unit();

    bool chance(double probability);

    template <typename T> const T& pick(const QList<T>& items)
    {
        return items.at(static_cast<qsizetype>(below(static_cast<quint64>(items.size()))));
    }

private:
    std::array<quint64, 4> m_state {};
};

// A well-mixed 64-bit hash of the three values: the same inputs always give the same result.
quint64 hashOf(quint64 a, quint64 b, quint64 c);

// An upper-case identifier in the 8-4-4-4-12 form of the Messages application's GUIDs, derived
// from the three values alone.
QString guidOf(quint64 a, quint64 b, quint64 c);

}  // namespace quillo::tools
