/*
 * Reads one conversation's transcript on a background task while the listing is still being made,
 * and hands it over only if the listing agrees. foreseeTranscript sets a hook on the session's
 * model, the hook calls begin, and take later waits for the task and claims its result. The task
 * and this object share a Reading, guarded by its own lock.
 */
#include "cli/ForeseenTranscript.h"

#include <utility>

#include "cli/Lookup.h"
#include "cli/Session.h"
#include "messages/ContactNames.h"
#include "model/Background.h"
#include "model/SenderName.h"

namespace quillo::cli {

ForeseenTranscript::ForeseenTranscript(QString id, Period period, QString me)
    : m_id(std::move(id))
    , m_period(std::move(period))
    , m_me(std::move(me))
{
}

void ForeseenTranscript::begin(
    const std::shared_ptr<MessagesDB>& store, const std::shared_ptr<const ContactNames>& names)
{
    auto reading = std::make_shared<Reading>();
    {
        const std::lock_guard guard(m_lock);
        m_reading = reading;
    }
    // The task captures copies and its own reference to the Reading, not `this`, so it may outlast
    // this object or a later begin.
    runInBackground([store, names, id = m_id, period = m_period, me = m_me, reading] {
        std::optional<Read> read;
        if (const std::unique_ptr<AsideReader> aside = store->openAside()) {
            if (std::optional<Conversation> conversation = conversationOf(aside->chats(*names), id)) {
                Transcript transcript = aside->exportTranscript(*conversation, *names, me, period);
                read = Read { std::move(*conversation), std::move(transcript) };
            }
        }
        {
            const std::lock_guard guard(reading->lock);
            reading->read = std::move(read);
            // Set even when nothing was read, as take waits for it without a time limit.
            reading->done = true;
        }
        reading->ended.notify_all();
    });
}

std::optional<Transcript> ForeseenTranscript::take(const Conversation& conversation, const Period& period)
{
    std::shared_ptr<Reading> reading;
    {
        const std::lock_guard guard(m_lock);
        // Emptying the member makes a second take answer nothing at once instead of waiting.
        reading = std::exchange(m_reading, nullptr);
    }
    if (!reading) {
        return std::nullopt;
    }
    std::unique_lock waiting(reading->lock);
    reading->ended.wait(waiting, [&reading] { return reading->done; });
    std::optional<Read>& read = reading->read;
    // The lists of chat ids are compared in order: [3, 7] read early does not serve a listed [7,
    // 3].
    if (!read || period != m_period || read->conversation.chatIds != conversation.chatIds
        || read->conversation.title != conversation.title) {
        return std::nullopt;
    }
    return std::move(read->transcript);
}

std::shared_ptr<ForeseenTranscript> foreseeTranscript(Session& session, const QString& id, const Period& period)
{
    auto foreseen = std::make_shared<ForeseenTranscript>(id, period, senderName(session.user()->fullName()));
    session.model()->setOpenedHook(
        [foreseen](const std::shared_ptr<MessagesDB>& store, const std::shared_ptr<const ContactNames>& names) {
            foreseen->begin(store, names);
        });
    return foreseen;
}

}  // namespace quillo::cli
