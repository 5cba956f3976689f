/*
 * Sets up each test of the access screen with a new model, built on in-memory fakes and put at the
 * access stage, in a home directory cleared of earlier files.
 */
#include "tests/ui/AccessScreen.h"

#include <QDir>
#include <QTest>

#include "model/Background.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/ui/OneMessageHistory.h"

using namespace Qt::StringLiterals;
using Case = quillo::Model::Stage::Case;

namespace quillo::testing {

void AccessScreenTest::writeHistory()
{
    writeOneMessageHistory(u"hello"_s);
}

QString AccessScreenTest::backupsFolder()
{
    return QDir::home().filePath(u"Library/Application Support/MobileSync/Backup"_s);
}

void AccessScreenTest::initTestCase()
{
    qputenv("LANGUAGE", "en");
}

void AccessScreenTest::init()
{
    // Deletes folders in whatever home QDir::home() names, so tests must run with a scratch home.
    // A missing folder counts as removed.
    QVERIFY(QDir(QDir::home().filePath(u"Library"_s)).removeRecursively());
    QVERIFY(QDir(QDir::home().filePath(u"phone"_s)).removeRecursively());
    m_workspace.requests.clear();
    m_model = Model::create(std::make_shared<quillo::MemoryAddressBook>(), std::make_shared<quillo::FakeUserSession>());
    m_model->setStage({ Case::access });
}

void AccessScreenTest::cleanup()
{
    // The model goes first, then background work is finished, before the next test clears the
    // folders.
    m_model.reset();
    quillo::finishBackgroundWork();
}

}  // namespace quillo::testing
