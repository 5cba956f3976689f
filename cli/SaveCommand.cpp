#include "cli/SaveCommand.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "cli/ExitCode.h"
#include "cli/LocaleFormat.h"
#include "cli/Lookup.h"
#include "cli/Output.h"
#include "cli/Session.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

using Case = Model::Stage::Case;

QString report(const QString& path, qint64 count, bool json)
{
    if (json) {
        const QJsonObject saved { { u"path"_s, path }, { u"count"_s, count } };
        return QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)) + u'\n';
    }
    return u"Saved %1 messages to %2\n"_s.arg(groupedCount(count), path);
}

void saved(Session& session, bool json)
{
    const Model::Stage& stage = session.model()->stage();
    if (stage.is != Case::done) {
        complain(u"quillo-export-cli: the transcript could not be written."_s);
        session.finish(exitCode::failure);
        return;
    }
    const bool written = writeOut(report(stage.url.toLocalFile(), stage.count, json));
    session.finish(written ? exitCode::success : exitCode::failure);
}

}  // namespace

void saveConversation(Session& session, const QString& id, bool json)
{
    Model& model = *session.model();
    std::optional<Conversation> conversation = findConversation(model.conversations(), id);
    if (!conversation) {
        session.finish(exitCode::notFound);
        return;
    }
    model.setSelected(std::move(conversation));
    model.save();
    session.whenStage({ Case::done, Case::error }, [&session, json] { saved(session, json); });
}

}  // namespace quillo::cli
