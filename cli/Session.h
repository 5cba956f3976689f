#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QStringList>

#include "cli/Arguments.h"
#include "model/Model.h"
#include "platform/UserSession.h"

namespace quillo::cli {

// One run of a command on the application's model, on the core event loop: the model is made with
// the desktop's address book and user, and started; once it lists the conversations, the command
// runs on the main thread and ends the loop with finish(). Lives on the main thread.
class Session : public QObject
{
    Q_OBJECT

public:
    using Command = std::function<void(Session&)>;

    // Runs `command` on the history `invocation` names and answers the exit code, once every
    // background task has ended and every snapshot of the history is removed. Without access to
    // the history, or when it cannot be read, says why on standard error and answers at once. An
    // encrypted backup's password is asked for once, when its load says it needs one. Names come
    // from the desktop's and the history's address books, then from the invocation's vCard files.
    // `prepare`, if given, runs once the model is made, before it starts loading.
    static int run(const Invocation& invocation, const Command& command, const Command& prepare = {});

    const std::shared_ptr<Model>& model() const { return m_model; }

    // The user the model was made with.
    const std::shared_ptr<const UserSession>& user() const { return m_user; }

    // Calls `then` once, on a later turn of the event loop, when a change of the model leaves its
    // stage at one of `stages`.
    void whenStage(QList<Model::Stage::Case> stages, std::function<void()> then);

    // Ends the event loop; the run answers `code`.
    void finish(int code);

private:
    Session(std::shared_ptr<const UserSession> user, const Invocation& invocation);

    int start(const Invocation& invocation, const Command& command, const Command& prepare);
    void loaded(const Command& command);
    bool retriedWithPassword(const Command& command);

    const std::shared_ptr<const UserSession> m_user;
    const std::shared_ptr<Model> m_model;
    const bool m_passwordStdin;
    bool m_askedPassword = false;
};

}  // namespace quillo::cli
