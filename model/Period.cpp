#include "model/Model.h"

#include "model/Background.h"

namespace quillo {

void Model::setPeriod(Period period)
{
    Q_EMIT objectWillChange();
    m_period = std::move(period);
}

void Model::setFirstMessage(std::optional<TimePoint> first)
{
    Q_EMIT objectWillChange();
    m_firstMessage = first;
}

// The store serves one task at a time: a read that comes while a save exports waits for it.
void Model::readFirstMessage()
{
    if (!m_selected || !m_db) {
        return;
    }
    runInBackground([model = shared_from_this(), db = m_db, conversation = *m_selected, generation = m_generation,
                        loads = m_loadsEnded]() mutable {
        const std::optional<TimePoint> first = db->firstMessage(conversation);
        db.reset();
        postTo(std::move(model), [first, id = std::move(conversation.id), generation, loads](Model& m) {
            if (generation == m.m_generation && loads == m.m_loadsEnded && m.m_selected && m.m_selected->id == id) {
                m.setFirstMessage(first);
            }
        });
    });
}

}  // namespace quillo
