#pragma once

#include "platform/Workspace.h"

#include <QStringList>

namespace quillo {

// Records every request, in order, as "open URL" or "show PATH".
class FakeWorkspace : public Workspace
{
public:
    QStringList requests;

    void open(const QUrl& url) override { requests.append(QStringLiteral("open ") + url.toString()); }
    void showFile(const QString& path) override { requests.append(QStringLiteral("show ") + path); }
};

}  // namespace quillo
