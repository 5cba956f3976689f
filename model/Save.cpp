/*
 * Saves the selected conversation as a transcript file, from the saving stage to done or error.
 * What the task needs is captured on the main thread at the start, so a later change of selection,
 * period or history does not alter a save already running.
 */
#include "model/Model.h"

#include "messages/ContactNames.h"
#include "model/Background.h"
#include "model/SenderName.h"
#include "model/TranscriptFile.h"
#include "platform/UserSession.h"

namespace quillo {

void Model::save(ReadTranscript read)
{
    if (!m_selected || !m_db) {
        return;
    }
    setStage({ Stage::Case::saving });
    runInBackground([model = shared_from_this(), db = m_db, conversation = *m_selected, period = m_period,
                        names = m_names, me = senderName(m_user->fullName()), user = m_user,
                        read = std::move(read)]() mutable {
        // An empty `read`, or one that answers nothing, leaves the transcript to the store's
        // export.
        std::optional<Transcript> early = read ? read(conversation, period) : std::nullopt;
        const Transcript transcript
            = early ? std::move(*early) : db->exportTranscript(conversation, *names, me, period);
        const QString downloads = user->downloadsFolder();
        // Without a downloads folder the home folder takes its place, and a failure then names
        // that one.
        const QString folder = downloads.isEmpty() ? user->homeFolder() : downloads;
        // An export interrupted by the exit is cut short: no file of it is written.
        if (db->interrupted()) {
            // This error stage carries neither a reason nor a save failure.
            postTo(std::move(model), [](Model& m) { m.setStage({ Stage::Case::error }); });
            return;
        }
        auto written = transcriptFile::write(folder, transcriptFile::baseName(conversation.title), transcript.text);
        postTo(std::move(model),
            [written = std::move(written), folder, count = transcript.count, complete = transcript.complete](Model& m) {
                const QString* path = std::get_if<QString>(&written);
                m.setStage(path != nullptr ? Stage::done(QUrl::fromLocalFile(*path), count, complete)
                                           : Stage::saveFailed({ folder, std::get<SaveProblem>(written) }));
            });
    });
}

}  // namespace quillo
