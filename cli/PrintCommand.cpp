#include "cli/PrintCommand.h"

#include <QPointer>

#include "cli/ExitCode.h"
#include "cli/Lookup.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "messages/ContactNames.h"
#include "model/Background.h"
#include "model/SenderName.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

void printConversation(Session& session, const QString& id, const Period& period)
{
    const std::shared_ptr<Model>& model = session.model();
    std::optional<Conversation> conversation = findConversation(model->conversations(), id);
    if (!conversation) {
        session.finish(exitCode::notFound);
        return;
    }
    // As a save does, the transcript is read on a background task that holds the model, and its
    // text comes back to the main thread.
    runInBackground([model, store = model->store(), names = model->names(), conversation = std::move(*conversation),
                        period, me = senderName(session.user()->fullName()),
                        session = QPointer<Session>(&session)]() mutable {
        Transcript transcript = store->exportTranscript(conversation, *names, me, period);
        postTo(std::move(model), [text = std::move(transcript.text), complete = transcript.complete, session](Model&) {
            if (!session) {
                return;
            }
            const bool written = writeOut(text);
            if (!complete) {
                complain(
                    u"quillo-export-cli: part of the history could not be read; the transcript may lack messages."_s);
            }
            session->finish(written && complete ? exitCode::success : exitCode::failure);
        });
    });
}

}  // namespace quillo::cli
