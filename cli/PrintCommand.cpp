/*
 * Writes one conversation's transcript to standard output within a Session. prepare() comes before
 * the model loads and sets up a reading ahead; run() looks the conversation up, takes the text
 * read ahead or exports it anew on a background task, and has the main thread write it. Nothing
 * else ends the event loop, so run() leads to finish() on both its outcomes.
 */
#include "cli/PrintCommand.h"

#include <QPointer>

#include "cli/ExitCode.h"
#include "cli/ForeseenTranscript.h"
#include "cli/Lookup.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "messages/ContactNames.h"
#include "model/Background.h"
#include "model/SenderName.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

PrintCommand::PrintCommand(QString id, Period period)
    : m_id(std::move(id))
    , m_period(std::move(period))
{
}

PrintCommand::~PrintCommand() = default;

void PrintCommand::prepare(Session& session)
{
    m_foreseen = foreseeTranscript(session, m_id, m_period);
}

void PrintCommand::run(Session& session)
{
    const std::shared_ptr<Model>& model = session.model();
    std::optional<Conversation> conversation = findConversation(model->conversations(), m_id);
    if (!conversation) {
        session.finish(exitCode::notFound);
        return;
    }
    // As a save does, the transcript is read on a background task that holds the model, and its
    // text comes back to the main thread.
    runInBackground([model, store = model->store(), names = model->names(), conversation = std::move(*conversation),
                        period = m_period, me = senderName(session.user()->fullName()), foreseen = m_foreseen,
                        session = QPointer<Session>(&session)]() mutable {
        // take() may have nothing for this conversation and period; the store then exports it
        // here, still off the main thread.
        std::optional<Transcript> early = foreseen ? foreseen->take(conversation, period) : std::nullopt;
        Transcript transcript = early ? std::move(*early) : store->exportTranscript(conversation, *names, me, period);
        postTo(std::move(model), [text = std::move(transcript.text), complete = transcript.complete, session](Model&) {
            // Null once the Session is destroyed: there is then no loop to finish.
            if (!session) {
                return;
            }
            const bool written = writeOut(text);
            if (!complete) {
                complain(
                    u"quillo-export-cli: part of the history could not be read; the transcript may lack messages."_s);
            }
            // A transcript with gaps is still written out, but the exit code is failure, as when
            // the writing fails.
            session->finish(written && complete ? exitCode::success : exitCode::failure);
        });
    });
}

}  // namespace quillo::cli
