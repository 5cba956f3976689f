#pragma once

#include <memory>

#include <QObject>
#include <QStringList>
#include <QWidget>

#include "platform/fake/FakeUserSession.h"
#include "platform/fake/FakeWorkspace.h"
#include "ui/RootView.h"

namespace quillo::testing {

// What the tests of the window share: in French unless QUILLO_TEST_LANGUAGE names another
// language, no history in the home folder, and a window made on a fake user and workspace.
class RootScreenTest : public QObject
{
    Q_OBJECT

protected:
    static constexpr int loadTimeout = 20000;
    static const QStringList screenNames;

    // A history of one message in the live folder.
    static void writeHistory();
    // The names of the screens that are on show; one at a time is expected.
    static QStringList shownScreens(QWidget& root);

    std::unique_ptr<RootView> makeRoot();

    std::shared_ptr<FakeUserSession> m_user;
    FakeWorkspace m_workspace;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
};

}  // namespace quillo::testing
