/*
 * Saves one conversation through the model and reports how it went. prepare() must come before the
 * load; run() sets the selection and the period, starts the save and leaves saved() to be called
 * when the model's stage is done or error. saved() reads the result back from that stage, writes
 * the report to standard output and finishes the session.
 */
#include "cli/SaveCommand.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "cli/ExitCode.h"
#include "cli/ForeseenTranscript.h"
#include "cli/LocaleFormat.h"
#include "cli/Lookup.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "model/FailureText.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

using Case = Model::Stage::Case;

// An end of the period as an ISO date, null when open.
QJsonValue dayValue(const std::optional<QDate>& day)
{
    return day ? QJsonValue(day->toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

QString report(const Model::Stage& stage, const Period& period, bool json)
{
    const QString path = stage.url.toLocalFile();
    if (json) {
        // An open end keeps its key with a null value, whereas "complete" appears only when it is
        // false: without it the transcript is whole.
        QJsonObject saved { { u"path"_s, path }, { u"count"_s, stage.count }, { u"from"_s, dayValue(period.from) },
            { u"to"_s, dayValue(period.to) } };
        if (!stage.complete) {
            saved.insert(u"complete"_s, false);
        }
        // Compact JSON comes without a final line feed, so it is added here.
        return QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)) + u'\n';
    }
    return u"Saved %1 messages to %2\n"_s.arg(groupedCount(stage.count), path);
}

void saved(Session& session, bool json)
{
    const Model::Stage& stage = session.model()->stage();
    const Period& period = session.model()->period();
    // The watch in run() lets only done and error through, so this is the error.
    if (stage.is != Case::done) {
        complain(stage.notSaved ? saveFailureText(*stage.notSaved)
                                : u"quillo-export-cli: the transcript could not be written."_s);
        session.finish(exitCode::failure);
        return;
    }
    const bool written = writeOut(report(stage, period, json));
    if (!stage.complete) {
        complain(u"quillo-export-cli: part of the history could not be read; the transcript may lack messages."_s);
    }
    session.finish(written && stage.complete ? exitCode::success : exitCode::failure);
}

}  // namespace

SaveCommand::SaveCommand(QString id, Period period, bool json)
    : m_id(std::move(id))
    , m_period(std::move(period))
    , m_json(json)
{
}

SaveCommand::~SaveCommand() = default;

void SaveCommand::prepare(Session& session)
{
    m_foreseen = foreseeTranscript(session, m_id, m_period);
}

void SaveCommand::run(Session& session)
{
    Model& model = *session.model();
    std::optional<Conversation> conversation = findConversation(model.conversations(), m_id);
    if (!conversation) {
        session.finish(exitCode::notFound);
        return;
    }
    // save() is given neither conversation nor period, so both must be set on the model first.
    model.setSelected(std::move(conversation));
    model.setPeriod(m_period);
    // The callback shares ownership of the reading ahead and so does not depend on this command's
    // lifetime.
    model.save([foreseen = m_foreseen](const Conversation& selected, const Period& period) {
        return foreseen ? foreseen->take(selected, period) : std::nullopt;
    });
    // The watch sees only changes signalled after it is set, so the save has to end on a later
    // turn of the loop. `json` is copied because run() has returned by then.
    session.whenStage({ Case::done, Case::error }, [&session, json = m_json] { saved(session, json); });
}

}  // namespace quillo::cli
