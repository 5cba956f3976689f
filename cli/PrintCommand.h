#pragma once

#include <memory>

#include <QString>

#include "messages/Messages.h"

namespace quillo::cli {

class ForeseenTranscript;
class Session;

// `print ID`: writes the transcript a save of the conversation would write to standard output,
// and nothing to disk; of the days of `period` alone.
class PrintCommand
{
public:
    PrintCommand(QString id, Period period);
    ~PrintCommand();

    // Before the load starts: the transcript is then read beside the listing.
    void prepare(Session& session);

    // Once the conversations are listed.
    void run(Session& session);

private:
    const QString m_id;
    const Period m_period;
    std::shared_ptr<ForeseenTranscript> m_foreseen;
};

}  // namespace quillo::cli
