#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include "model/Model.h"

namespace quillo {

class Workspace;

// The result of a save: where the transcript went and how many messages it holds, with the next
// steps: the upload page together with the file, the file alone, or back to the list.
class DoneView : public QWidget
{
    Q_OBJECT

public:
    // `stage` is the done stage: the transcript file, the messages in it and whether the history
    // could be read to its end; `downloadsFolder` is the user's download folder, whatever its name,
    // or empty when the user has none, and the save then went into the home folder.
    DoneView(
        Model& m, Workspace& workspace, const Model::Stage& stage, QString downloadsFolder, QWidget* parent = nullptr);

private:
    void addTexts(const Model::Stage& stage, const QString& downloadsFolder);
    void addActions();
    void importChat();
    void showFile();

    Model& m_model;
    Workspace& m_workspace;
    const QUrl m_url;
};

}  // namespace quillo
