#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <QString>

#include "messages/Messages.h"

namespace quillo {
class ContactNames;
}  // namespace quillo

namespace quillo::cli {

class Session;

// The transcript a command will write, read while the load still lists the conversations. Once the
// history is open and its names are read, the conversation the command's id names is looked for
// among all the history's chats, and its transcript read, on a connection of its own. The listing
// has the last word: the transcript read early is taken only for a conversation of the same chats,
// in the same order, under the same title, as its statement and header are then the same;
// otherwise the command reads its transcript as usual, once the early one has ended, so that two
// are never held at once.
class ForeseenTranscript
{
public:
    ForeseenTranscript(QString id, Period period, QString me);
    ForeseenTranscript(const ForeseenTranscript&) = delete;
    ForeseenTranscript& operator=(const ForeseenTranscript&) = delete;

    // On the load's task, before the listing: starts the reading on a background task of its own.
    void begin(const std::shared_ptr<MessagesDB>& store, const std::shared_ptr<const ContactNames>& names);

    // Once the early reading has ended: its transcript when it is `conversation`'s over `period`,
    // else nothing. Taken once.
    std::optional<Transcript> take(const Conversation& conversation, const Period& period);

private:
    struct Read
    {
        Conversation conversation;
        Transcript transcript;
    };

    struct Reading
    {
        std::mutex lock;  // held while the two below are written or read
        std::condition_variable ended;
        bool done = false;
        std::optional<Read> read;  // nothing when the id names no chat, or the connection did not open
    };

    const QString m_id;
    const Period m_period;
    const QString m_me;
    std::mutex m_lock;  // held while m_reading is written or read
    std::shared_ptr<Reading> m_reading;
};

// Before the session's model starts: the transcript of `id` over `period` is read beside the
// listing of each load that opens the history.
std::shared_ptr<ForeseenTranscript> foreseeTranscript(Session& session, const QString& id, const Period& period);

}  // namespace quillo::cli
