#pragma once

#include <QDir>
#include <QString>

#include "tools/HistoryWriter.h"

namespace quillo::testing {

// A history in the home folder of one conversation, with +33612345678, of one message: `text`.
inline void writeOneMessageHistory(const QString& text)
{
    tools::HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(QStringLiteral("+33612345678"));
    const qint64 chat = history.addChat({ ann });
    history.addMessage({ .chat = chat, .handle = ann, .date = 700000000, .text = text });
    history.finish();
}

}  // namespace quillo::testing
