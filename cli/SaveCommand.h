#pragma once

#include <memory>

#include <QString>

#include "messages/Messages.h"

namespace quillo::cli {

class ForeseenTranscript;
class Session;

// `save ID`: saves the conversation as the application's save button does, into the Downloads
// folder, and tells the file and the number of messages, with `json` as a JSON object.
class SaveCommand
{
public:
    SaveCommand(QString id, Period period, bool json);
    ~SaveCommand();

    // Before the load starts: the transcript is then read beside the listing.
    void prepare(Session& session);

    // Once the conversations are listed.
    void run(Session& session);

private:
    const QString m_id;
    const Period m_period;
    const bool m_json;
    std::shared_ptr<ForeseenTranscript> m_foreseen;
};

}  // namespace quillo::cli
