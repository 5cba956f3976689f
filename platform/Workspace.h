#pragma once

#include <QString>
#include <QUrl>

namespace quillo {

// The desktop's browser and file manager. Requests return at once and report nothing back.
class Workspace
{
public:
    virtual ~Workspace() = default;

    // Opens a web address in the default browser, or a folder in the default file manager.
    virtual void open(const QUrl& url) = 0;

    // Shows the file selected in the file manager.
    virtual void showFile(const QString& path) = 0;
};

}  // namespace quillo
