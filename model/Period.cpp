#include "model/Model.h"

#include "model/Background.h"

namespace quillo {

void Model::setPeriod(Period period)
{
    Q_EMIT objectWillChange();
    m_period = std::move(period);
}

void Model::setOfferedPeriods(QList<Period> periods)
{
    m_offeredPeriods = std::move(periods);
}

void Model::setFirstMessage(std::optional<TimePoint> first)
{
    Q_EMIT objectWillChange();
    m_firstMessage = first;
}

void Model::setEmptyPeriods(QList<Period> empty)
{
    Q_EMIT objectWillChange();
    m_emptyPeriods = std::move(empty);
}

bool Model::isStillAsked(const QString& id, quint64 generation, quint64 loads) const
{
    return generation == m_generation && loads == m_loadsEnded && m_selected && m_selected->id == id;
}

// The store serves one task at a time: a read that comes while a save exports waits for it. The
// first message is told at once; which offered periods are empty follows, since finding that a
// period holds nothing reads every row of the conversation. Without a first message (none, or a
// statement that failed) no period is told empty.
void Model::readFirstMessage()
{
    if (!m_selected || !m_db) {
        return;
    }
    runInBackground([model = shared_from_this(), db = m_db, conversation = *m_selected, offered = m_offeredPeriods,
                        generation = m_generation, loads = m_loadsEnded]() mutable {
        const std::optional<TimePoint> first = db->firstMessage(conversation);
        postTo(model, [first, id = conversation.id, generation, loads](Model& m) {
            if (m.isStillAsked(id, generation, loads)) {
                m.setFirstMessage(first);
            }
        });
        QList<Period> empty;
        const QList<bool> held = first ? db->holdLines(conversation, offered) : QList<bool>(offered.size(), true);
        for (qsizetype i = 0; i < offered.size(); ++i) {
            if (!held[i]) {
                empty.append(offered[i]);
            }
        }
        db.reset();
        postTo(std::move(model),
            [empty = std::move(empty), id = std::move(conversation.id), generation, loads](Model& m) mutable {
                if (m.isStillAsked(id, generation, loads)) {
                    m.setEmptyPeriods(std::move(empty));
                }
            });
    });
}

}  // namespace quillo
