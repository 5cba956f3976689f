/*
 * Prepares what the tests of the whole window run on: the language, a home folder without a
 * history, and a fake user and workspace. makeRoot passes these to each window, so a test can
 * change them beforehand and read the workspace's requests afterwards.
 */
#include "tests/ui/RootScreen.h"

#include <QDir>
#include <QTest>

#include "model/Background.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/ui/OneMessageHistory.h"

using namespace Qt::StringLiterals;

namespace quillo::testing {

const QStringList RootScreenTest::screenNames { u"accessView"_s, u"loadingView"_s, u"listView"_s, u"doneView"_s,
    u"errorView"_s, u"passwordView"_s };

void RootScreenTest::writeHistory()
{
    writeOneMessageHistory(u"bonjour"_s);
}

// A screen that was not made yet counts as not shown, and none is visible until the root itself is
// shown.
QStringList RootScreenTest::shownScreens(QWidget& root)
{
    QStringList shown;
    for (const QString& name : screenNames) {
        const QWidget* screen = root.findChild<QWidget*>(name);
        if (screen != nullptr && screen->isVisible()) {
            shown.append(name);
        }
    }
    return shown;
}

void RootScreenTest::initTestCase()
{
    // French, so that what is translated and what is not can be told apart, unless this run checks
    // another language for the one below.
    qputenv("LANGUAGE", qEnvironmentVariable("QUILLO_TEST_LANGUAGE", u"fr"_s).toUtf8());
}

// One test object serves all the test functions, so the user is made anew and the recorded
// requests are cleared. Removing a folder that does not exist succeeds.
void RootScreenTest::init()
{
    QVERIFY(QDir(QDir::home().filePath(u"Library"_s)).removeRecursively());
    m_user = std::make_shared<quillo::FakeUserSession>();
    m_user->downloads = QDir::home().filePath(u"Downloads"_s);
    m_workspace.requests.clear();
}

void RootScreenTest::cleanup()
{
    quillo::finishBackgroundWork();
}

std::unique_ptr<RootView> RootScreenTest::makeRoot()
{
    return std::make_unique<RootView>(std::make_shared<quillo::MemoryAddressBook>(), m_user, m_workspace);
}

}  // namespace quillo::testing
