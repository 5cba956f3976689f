#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QObject>

#include "model/Model.h"

namespace quillo::cli {

// One run of a command on the application's model, on the core event loop: the model is made with
// the desktop's address book and user, and started; once it lists the conversations, the command
// runs on the main thread and ends the loop with finish(). Lives on the main thread.
class Session : public QObject
{
    Q_OBJECT

public:
    using Command = std::function<void(Session&)>;

    // Runs `command` and answers the exit code, once every background task has ended and every
    // snapshot of the history is removed. Without access to the history, or when it cannot be
    // read, says so on standard error and answers at once.
    static int run(const Command& command);

    const std::shared_ptr<Model>& model() const { return m_model; }

    // Calls `then` once, on a later turn of the event loop, when a change of the model leaves its
    // stage at one of `stages`.
    void whenStage(QList<Model::Stage::Case> stages, std::function<void()> then);

    // Ends the event loop; the run answers `code`.
    void finish(int code);

private:
    explicit Session(std::shared_ptr<Model> model);

    int start(const Command& command);
    void loaded(const Command& command);

    const std::shared_ptr<Model> m_model;
};

}  // namespace quillo::cli
