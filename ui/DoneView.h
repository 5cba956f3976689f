#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

namespace quillo {

class Model;
class Workspace;

// The result of a save: where the transcript went and how many messages it holds, with the next
// steps: the upload page together with the file, the file alone, or back to the list.
class DoneView : public QWidget
{
    Q_OBJECT

public:
    // `url` is the transcript file, `count` the messages in it; `downloadsFolder` is the user's
    // download folder, whatever its name.
    DoneView(
        Model& m, Workspace& workspace, QUrl url, qint64 count, QString downloadsFolder, QWidget* parent = nullptr);

private:
    void addTexts(qint64 count, const QString& downloadsFolder);
    void addActions();
    void importChat();
    void showFile();

    Model& m_model;
    Workspace& m_workspace;
    const QUrl m_url;
};

}  // namespace quillo
