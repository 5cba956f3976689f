#pragma once

#include <QObject>

#include "platform/Workspace.h"

namespace quillo {

// The browser and file manager of a freedesktop.org desktop. Web addresses and folders open
// through the desktop's URL handlers; a file is shown through the file manager's D-Bus service,
// or, when none answers within two seconds, by opening its folder. Lives on the main thread.
class XdgWorkspace : public QObject, public Workspace
{
    Q_OBJECT

public:
    explicit XdgWorkspace(QObject* parent = nullptr);

    void open(const QUrl& url) override;
    void showFile(const QString& path) override;
};

}  // namespace quillo
