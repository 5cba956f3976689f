#include "cli/Session.h"

#include <QCoreApplication>
#include <QTimer>

#include "cli/ExitCode.h"
#include "cli/Output.h"
#include "cli/Password.h"
#include "l10n/L10n.h"
#include "model/Background.h"
#include "model/FailureText.h"
#include "platform/Interruption.h"
#include "platform/SystemAddressBook.h"
#include "platform/xdg/XdgUserSession.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

using Case = Model::Stage::Case;

// The event loop waits with the read: a signal meanwhile ends the process at once.
PasswordInput readStandardInput()
{
    const EndAtOnceOnSignal ending;
    return readPasswordLine();
}

struct Watch
{
    QMetaObject::Connection connection;
    bool reached = false;
};

}  // namespace

Session::Session(std::shared_ptr<const UserSession> user, const Invocation& invocation)
    : m_user(std::move(user))
    , m_model(Model::create(systemAddressBook(), m_user, vCardFiles(invocation.contactFiles)))
    , m_passwordStdin(invocation.passwordStdin)
{
}

int Session::run(const Invocation& invocation, const Command& command, const Command& prepare)
{
    int code = exitCode::failure;
    {
        Session session(std::make_shared<XdgUserSession>(), invocation);
        code = session.start(invocation, command, prepare);
    }
    endBackgroundWork(code);
    return code;
}

int Session::start(const Invocation& invocation, const Command& command, const Command& prepare)
{
    if (!invocation.backup.isEmpty()) {
        m_model->readBackup(invocation.backup);
    }
    if (prepare) {
        prepare(*this);
    }
    m_model->start();
    // The application would poll until access is given; a command answers at once.
    if (m_model->stage().is == Case::access) {
        complain(L::t(u"access.title"_s));
        complain(L::t(u"access.body"_s));
        return exitCode::noAccess;
    }
    whenStage({ Case::list, Case::password, Case::error }, [this, &command] { loaded(command); });
    return QCoreApplication::exec();
}

void Session::loaded(const Command& command)
{
    const Model::Stage& stage = m_model->stage();
    // A command never waits on the password screen: it asks once, then says why it stops.
    if (stage.is == Case::error || stage.is == Case::password) {
        const MessagesError reason = stage.reason.value_or(MessagesError::openFailed);
        if (reason == MessagesError::needsPassword && !m_askedPassword && retriedWithPassword(command)) {
            return;
        }
        complain(openFailureText(m_model->historyPath()));
        complain(L::t(failureKey(reason)));
        finish(exitCode::of(reason));
        return;
    }
    command(*this);
}

// Reads the password once, from standard input or the terminal, and loads again with it.
bool Session::retriedWithPassword(const Command& command)
{
    m_askedPassword = true;
    const PasswordInput input
        = m_passwordStdin ? readStandardInput() : askPassword(L::t(u"error.needspassword"_s) + u' ');
    if (input.end == PasswordInput::End::interrupted) {
        return true;  // the signal ends the event loop
    }
    if (input.end == PasswordInput::End::none) {
        return false;
    }
    m_model->givePassword(input.bytes.view());
    whenStage({ Case::list, Case::password, Case::error }, [this, &command] { loaded(command); });
    m_model->load();
    return true;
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
