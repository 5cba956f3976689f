/*
 * Prepares what the list screen tests run on and gives them helpers to read and click the rows. A
 * test writes a history, then calls open, which waits until a model has listed it and puts the
 * screen on that model; the row helpers then work on the list of that screen. The home folder is
 * emptied before each test, so a history has to be written again in each one.
 */
#include "tests/ui/ListScreen.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QTest>
#include <unicode/locid.h>

#include "model/Background.h"
#include "platform/fake/FakeUserSession.h"
#include "tools/HistoryWriter.h"

using namespace Qt::StringLiterals;
using quillo::tools::HistoryWriter;
using Case = quillo::Model::Stage::Case;

namespace quillo::testing {

namespace {

// 2023-03-08 12:00 UTC, in seconds since 2001-01-01: the same day in every time zone of the test hosts.
constexpr qint64 march8 = 699969600;

QStringList titles(const QModelIndexList& indexes)
{
    QStringList found;
    for (const QModelIndex& index : indexes) {
        found.append(index.data().toString());
    }
    return found;
}

}  // namespace

// With the default of 3, "Team" gets messages at march8, march8 + 1 and march8 + 2, all later than
// Ann's at march8 - 100 and Bob's at march8 - 200. The dates, not the order of the calls, put the
// newest first. Handles come before the chats that use their ids, and finish comes last.
void ListScreenTest::writeHistory(int teamMessages)
{
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    const qint64 withAnn = history.addChat({ ann });
    const qint64 withBob = history.addChat({ bob });
    const qint64 team = history.addChat({ ann, bob }, u"Team"_s);
    history.addMessage({ .chat = withBob, .handle = bob, .date = march8 - 200, .text = u"hi"_s });
    history.addMessage({ .chat = withAnn, .handle = ann, .date = march8 - 100, .text = u"hello"_s });
    for (int i = 0; i < teamMessages; ++i) {
        history.addMessage({ .chat = team, .handle = ann, .date = march8 + i, .text = u"news"_s });
    }
    history.finish();
}

// Returns only once the list stage is reached. QVERIFY cannot be used in a function that returns a
// value, so a timeout ends the whole run with qFatal.
std::shared_ptr<Model> ListScreenTest::loadedModel(std::shared_ptr<MemoryAddressBook> book)
{
    auto user = std::make_shared<quillo::FakeUserSession>();
    user->home = QDir::homePath();
    user->downloads = QDir::home().filePath(u"Downloads"_s);
    QDir().mkpath(user->downloads);
    std::shared_ptr<Model> model = Model::create(std::move(book), std::move(user));
    model->start();
    if (!QTest::qWaitFor([&] { return model->stage().is == Case::list; }, loadTimeout)) {
        qFatal("the conversations were never listed");
    }
    return model;
}

// Reads each row of the list's model, also those scrolled out of view.
QStringList ListScreenTest::visibleTitles(QListView* list)
{
    QModelIndexList rows;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        rows.append(list->model()->index(row, 0));
    }
    return titles(rows);
}

// The selection model promises no row order, so a test with several rows selected should not count
// on one.
QStringList ListScreenTest::selectedTitles(QListView* list)
{
    return titles(list->selectionModel()->selectedIndexes());
}

// Compares the whole displayed text and stops at the first hit; a title that is not listed gives
// an invalid index.
QModelIndex ListScreenTest::rowTitled(QListView* list, const QString& title)
{
    const QModelIndexList found
        = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.first();
}

// visualRect is in viewport coordinates, so the click goes to the viewport and not to the list.
// The row has to be listed and scrolled into view.
void ListScreenTest::clickRow(QListView* list, const QString& title)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rowTitled(list, title)).center());
}

void ListScreenTest::initTestCase()
{
    // The texts follow the language chosen from LANGUAGE; dates and counts follow ICU's default
    // locale, which the list reads when it is made.
    qputenv("LANGUAGE", "en");
    // ICU calls do nothing when they are handed a failed status, so it has to start as
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    QVERIFY(U_SUCCESS(status));
}

// Deletes the whole home folder, so HOME must name one made for the tests.
void ListScreenTest::init()
{
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::homePath()));
}

// The view was made on a reference to the model, so it has to go first.
void ListScreenTest::cleanup()
{
    m_view.reset();
    m_model.reset();
    quillo::finishBackgroundWork();
}

void ListScreenTest::open(std::shared_ptr<MemoryAddressBook> book)
{
    m_model = loadedModel(std::move(book));
    show();
}

// A failed QVERIFY would leave only this helper and let the test go on without a window, so qFatal
// is used.
void ListScreenTest::show()
{
    m_view = std::make_unique<ListView>(*m_model);
    m_view->resize(560, 560);
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get())) {
        qFatal("the list screen was never shown");
    }
}

}  // namespace quillo::testing
