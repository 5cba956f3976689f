#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "model/Model.h"
#include "platform/fake/FakeWorkspace.h"

namespace quillo::testing {

// What the tests of the access screen share: in English, a fresh model on the access stage, with
// no history and no backup in the home folder, and a workspace that records what it is asked.
class AccessScreenTest : public QObject
{
    Q_OBJECT

protected:
    static constexpr int loadTimeout = 20000;

    // A history of one message in the live folder.
    static void writeHistory();
    // Where the backups are looked for.
    static QString backupsFolder();

    std::shared_ptr<Model> m_model;
    FakeWorkspace m_workspace;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
};

}  // namespace quillo::testing
