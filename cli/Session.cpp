#include "cli/Session.h"

#include <QCoreApplication>
#include <QTimer>

#include "cli/ExitCode.h"
#include "cli/Output.h"
#include "l10n/L10n.h"
#include "model/Background.h"
#include "platform/SystemAddressBook.h"
#include "platform/xdg/XdgUserSession.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

using Case = Model::Stage::Case;

struct Watch
{
    QMetaObject::Connection connection;
    bool reached = false;
};

}  // namespace

Session::Session(std::shared_ptr<Model> model)
    : m_model(std::move(model))
{
}

int Session::run(const Command& command)
{
    int code = exitCode::failure;
    {
        Session session(Model::create(systemAddressBook(), std::make_shared<XdgUserSession>()));
        code = session.start(command);
    }
    finishBackgroundWork();
    return code;
}

int Session::start(const Command& command)
{
    m_model->start();
    // The application would poll until access is given; a command answers at once.
    if (m_model->stage().is == Case::access) {
        complain(L::t(u"access.title"_s));
        complain(L::t(u"access.body"_s));
        return exitCode::noAccess;
    }
    whenStage({ Case::list, Case::error }, [this, &command] { loaded(command); });
    return QCoreApplication::exec();
}

void Session::loaded(const Command& command)
{
    if (m_model->stage().is == Case::error) {
        complain(L::t(u"error"_s));
        finish(exitCode::failure);
        return;
    }
    command(*this);
}

void Session::whenStage(QList<Model::Stage::Case> stages, std::function<void()> then)
{
    // objectWillChange comes before the write: the stage is read on the next turn of the loop.
    const auto watch = std::make_shared<Watch>();
    const auto check = [this, watch, stages = std::move(stages), then = std::move(then)] {
        if (watch->reached || !stages.contains(m_model->stage().is)) {
            return;
        }
        watch->reached = true;
        disconnect(watch->connection);
        then();
    };
    watch->connection
        = connect(m_model.get(), &Model::objectWillChange, this, [this, check] { QTimer::singleShot(0, this, check); });
}

void Session::finish(int code)
{
    QCoreApplication::exit(code);
}

}  // namespace quillo::cli
