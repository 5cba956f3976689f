/*
 * Writes one sample message history, then tests how the store and the model read damaged copies of
 * it. A damage is a function that spoils the files in a Messages folder; the data functions only
 * build these, and the test applies them later to a fresh copy of the template. The general test
 * accepts a refusal to open, or a listing and export that end in time and leave no snapshot folder
 * behind. The narrower tests state what an incomplete read must still deliver and which schemas
 * must be refused. Template, root pages and size are set once in initTestCase(), before any data
 * function uses them.
 */
#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/PageDamage.h"
#include "tests/support/SnapshotFolders.h"
#include "tests/support/Sql.h"
#include "tools/SampleHistory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using quillo::ContactNames;
using quillo::Conversation;
using quillo::MemoryAddressBook;
using quillo::MessagesDB;
using quillo::Model;
using Case = quillo::Model::Stage::Case;

namespace {

// Damages the copy of the history in the given Messages folder; false when it could not.
using Damage = std::function<bool(const QDir& messages)>;
using quillo::testing::snapshotFolders;

// Page offsets below are computed from this size, so it must be the page size of the history's
// database. SQLite counts pages from 1: page 3 covers bytes 8192 to 12287.
constexpr qint64 pageSize = 4096;
constexpr qint64 hangBound = 30000;  // milliseconds; far beyond what any variant needs

// copyTemplate() deletes this folder whole, so the tests must run with a home directory that may
// be overwritten.
QDir messagesFolder()
{
    return QDir(QDir::home().filePath(u"Library/Messages"_s));
}

// A missing file is a failure, so a row that means to cut a companion file cannot pass without
// having damaged anything. The size may also exceed the present one, and the file then grows.
bool resize(const QString& path, qint64 size)
{
    QFile file(path);
    return file.exists() && file.resize(size);
}

// The seed fixes the bytes, so a failing row can be run again with the same garbage. An existing
// file is replaced as a whole.
bool writeGarbage(const QString& path, qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& byte : bytes) {
        byte = static_cast<char>(random.bounded(256));
    }
    QFile file(path);
    // A short write returns fewer bytes than asked for and makes the damage count as not done.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == size;
}

// Inverts a handful of bytes spread over the page: its header, its cell pointers and its cells.
bool flipPage(const QString& path, qint64 page)
{
    QFile file(path);
    // The page must lie wholly inside the file: page 3 needs at least 12288 bytes.
    if (!file.open(QIODevice::ReadWrite) || page * pageSize > file.size()) {
        return false;
    }
    // Page 1 begins with the 100-byte database header. Skipping it leaves the file recognisable as
    // a database, so that the damage falls on the schema's own tree page.
    const qint64 start = (page - 1) * pageSize + (page == 1 ? 100 : 0);
    // The low offsets fall in the header and pointer area at the front of a tree page, the high
    // ones among its contents.
    for (const qint64 at : { 0, 1, 3, 5, 7, 8, 9, 12, 200, 1500, 3000, 4000 }) {
        char byte = 0;
        // Offsets that would run into the next page are passed over. On page 1 the start is 100,
        // so 4000 gives 4100, which is past byte 4095.
        if (start + at >= page * pageSize || !file.seek(start + at) || !file.getChar(&byte)) {
            continue;
        }
        // Reading moved the position on by one, so it is set back before writing. Inverting the
        // bits makes sure that the byte differs from what was there.
        if (!file.seek(start + at) || !file.putChar(static_cast<char>(~byte))) {
            return false;
        }
    }
    return true;
}

// The suffix names a companion file: "-wal" gives chat.db-wal beside chat.db.
QString chatDb(const QDir& messages, const QString& suffix = {})
{
    return messages.filePath(u"chat.db"_s + suffix);
}

// The lambda captures by copy because it runs in survives(), long after the data function that
// made it has returned. The other makers of damage below do the same.
Damage truncatedTo(qint64 size, const QString& suffix = {})
{
    return [=](const QDir& messages) { return resize(chatDb(messages, suffix), size); };
}

Damage garbage(const QString& suffix, qint64 size, quint32 seed)
{
    return [=](const QDir& messages) { return writeGarbage(chatDb(messages, suffix), size, seed); };
}

Damage flipped(const QList<qint64>& pages)
{
    return [=](const QDir& messages) {
        // One page that cannot be flipped makes the whole damage fail, and the pages after it are
        // left alone.
        return std::all_of(pages.begin(), pages.end(), [&](qint64 page) { return flipPage(chatDb(messages), page); });
    };
}

// Removing a file that does not exist returns false, so these rows need the template to contain
// the companion file.
Damage removed(const QString& suffix)
{
    return [=](const QDir& messages) { return QFile::remove(chatDb(messages, suffix)); };
}

// The statements run when the damage is applied to the copy, not when the row is added.
Damage sql(const QString& statements)
{
    return [=](const QDir& messages) { return quillo::testing::execute(chatDb(messages), statements); };
}

// A NOT NULL constraint is lifted in the stored schema first; the next connection reads it.
Damage nullInNotNullColumn(const QString& table, const QString& declaration, const QString& column)
{
    // For the table handle and the declaration "id TEXT", this turns "id TEXT NOT NULL" into "id
    // TEXT" in the stored CREATE statement. The declaration must match the stored text exactly:
    // otherwise nothing is replaced, the constraint stays and the UPDATE below fails.
    const QString lift
        = u"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, '%1 NOT NULL', '%1') "
          u"WHERE name = '%2';"_s.arg(declaration, table);
    return [=](const QDir& messages) {
        return quillo::testing::execute(chatDb(messages), lift)
            && quillo::testing::execute(chatDb(messages), u"UPDATE %1 SET %2 = NULL;"_s.arg(table, column));
    };
}

// This list decides which tables get dropped and, together with the index names in addBitFlips(),
// whose pages get flipped.
QStringList tablesRead()
{
    return { u"message"_s, u"chat"_s, u"handle"_s, u"chat_message_join"_s, u"chat_handle_join"_s,
        u"message_attachment_join"_s, u"attachment"_s };
}

}  // namespace

// Needed so that a std::function can be a test data column and be fetched back in survives().
Q_DECLARE_METATYPE(Damage)

class TestDamagedHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void undamagedHistoryLists();
    void survives_data();
    void survives();
    void damagedMidTableIsIncomplete_data();
    void damagedMidTableIsIncomplete();
    void foreignSchemaIsRefused_data();
    void foreignSchemaIsRefused();
    void overlongValueIsIncomplete();

private:
    void addTruncations();
    void addBitFlips();
    void addCompanionDamage();
    void addSchemaDamage();
    void addOddValues();
    void addNulls();
    void addRow(const QString& name, Damage damage);
    void copyTemplate() const;
    void exportEverything(bool& sawConversations) const;
    void loadThroughModel() const;
    void saveThroughModel(const Conversation& conversation, const quillo::Transcript& expected) const;

    // Holds the undamaged history for the whole run. Tests change copies of it, so one row's
    // damage cannot reach the next.
    QTemporaryDir m_template { QDir::temp().filePath(u"damaged-history-XXXXXX"_s) };
    // Size in bytes of the template's chat.db, from which the truncation offsets are derived.
    qint64 m_size = 0;
    // Name and root page of the tables and indexes in the template. Copies have the same layout,
    // so the page numbers hold for them too.
    QList<std::pair<QString, qint64>> m_roots;
    std::shared_ptr<MemoryAddressBook> m_book = std::make_shared<MemoryAddressBook>();
    // Counts the rows added so far and so decides which of them also go through the model.
    int m_rows = 0;
};

void TestDamagedHistory::initTestCase()
{
    QVERIFY(m_template.isValid());
    quillo::tools::writeSampleHistory(m_template.path(), 7, 3000);
    const QString db = QDir(m_template.path()).filePath(u"Library/Messages/chat.db"_s);
    m_size = QFileInfo(db).size();
    // The cuts in addTruncations() lie a twenty-ninth of the file apart. With more than 100 pages
    // that is over three pages, so no two of them round down to the same page.
    QVERIFY(m_size > 100 * pageSize);

    sqlite3* connection = nullptr;
    // Opened for reading only, so that looking up the root pages leaves the template as it was
    // written.
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(db).constData(), &connection, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* roots = nullptr;
    // Views, triggers and virtual tables have no root page of their own, and the condition leaves
    // them out.
    sqlite3_prepare_v2(connection, "SELECT name, rootpage FROM sqlite_master WHERE rootpage > 0", -1, &roots, nullptr);
    while (sqlite3_step(roots) == SQLITE_ROW) {
        // The text pointer is valid only until the next step, so the name is copied into a QString
        // at once.
        m_roots.append({ QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(roots, 0))),
            sqlite3_column_int64(roots, 1) });
    }
    // The statement has to be finalised first, because sqlite3_close() refuses to close a
    // connection that still has one.
    sqlite3_finalize(roots);
    sqlite3_close(connection);
    // An empty or short list would make addBitFlips() add few rows without any failure, so the
    // number is checked here.
    QVERIFY(m_roots.size() > 20);

    m_book->setContacts({ { .givenName = u"Ann"_s, .familyName = u"Lee"_s, .phoneNumbers = { u"0612345678"_s } } });
}

// Runs after each row. Background work is finished before the folders are counted, since a load
// still under way could hold a snapshot.
void TestDamagedHistory::cleanup()
{
    quillo::finishBackgroundWork();
    QVERIFY2(snapshotFolders().isEmpty(), "a snapshot was left behind");
}

// The counter runs on through the add functions, so the rows numbered 0, 5, 10 and so on are
// chosen. Adding or moving a row shifts the choice for those after it.
void TestDamagedHistory::addRow(const QString& name, Damage damage)
{
    // A fifth of the variants also go through the model's load.
    QTest::newRow(qPrintable(name)) << damage << (m_rows++ % 5 == 0);
}

void TestDamagedHistory::addTruncations()
{
    // These cuts lie at and around the borders of the file's first parts: the 16-byte magic
    // string, the 100-byte header, and the first two pages.
    QList<qint64> offsets { 0, 1, 16, 99, 100, 101, 512, pageSize - 1, pageSize, pageSize + 1, 2 * pageSize,
        m_size - 1 };
    for (qint64 i = 1; i <= 28; ++i) {
        // Rounds down to a page border, and moves every third cut half a page further, into the
        // middle of a page. With 2900000 bytes, i = 1 gives 100000, rounded to 98304; i = 3 gives
        // 300000, rounded to 299008, plus 2048, which is 301056.
        offsets.append(m_size * i / 29 / pageSize * pageSize + (i % 3 == 0 ? pageSize / 2 : 0));
    }
    for (const qint64 offset : offsets) {
        addRow(u"truncated at %1"_s.arg(offset), truncatedTo(offset));
    }
}

void TestDamagedHistory::addBitFlips()
{
    // The tables that are read, and indexes a query may use in their place. A name that is not in
    // the template adds no row, since the loop below goes over the roots that were found.
    const QStringList objects = tablesRead()
        + QStringList { u"sqlite_autoindex_chat_message_join_1"_s, u"chat_message_join_idx_chat_id"_s,
              u"chat_message_join_idx_message_id_only"_s, u"sqlite_autoindex_handle_1"_s, u"handle_idx_id"_s,
              u"chat_handle_join_idx_handle_id"_s, u"message_attachment_join_idx_message_id"_s, u"message_idx_date"_s };
    addRow(u"bit flips in the schema page"_s, flipped({ 1 }));
    for (const auto& [name, root] : m_roots) {
        if (!objects.contains(name)) {
            continue;
        }
        const QString kind = tablesRead().contains(name) ? u"table"_s : u"index"_s;
        addRow(u"bit flips in the root page of %1 %2"_s.arg(kind, name), flipped({ root }));
        // These pages follow the root in the file and may belong to another object. They must
        // exist: a root within three pages of the end would make the row fail as damage that could
        // not be made.
        addRow(u"bit flips in the pages after the root of %1 %2"_s.arg(kind, name),
            flipped({ root + 1, root + 2, root + 3 }));
    }
}

void TestDamagedHistory::addCompanionDamage()
{
    const QString wal = u"-wal"_s;
    // A write-ahead log has a 32-byte header, then frames of 24 bytes plus a page, here 4120 in
    // all. So 16 cuts the header, 32 leaves the header alone, 4128 ends 24 bytes short of the
    // first whole frame, and 20000 keeps four frames and part of a fifth.
    for (const qint64 size : { 0, 16, 32, 100, 4096 + 32, 20000 }) {
        addRow(u"write-ahead log truncated at %1"_s.arg(size), truncatedTo(size, wal));
    }
    addRow(u"write-ahead log of garbage"_s, garbage(wal, 600000, 1));
    addRow(u"write-ahead log missing"_s, removed(wal));
    addRow(u"shared memory file missing"_s, removed(u"-shm"_s));
    addRow(u"shared memory file empty"_s, truncatedTo(0, u"-shm"_s));
    addRow(u"shared memory file of garbage"_s, garbage(u"-shm"_s, 32768, 2));
}

void TestDamagedHistory::addSchemaDamage()
{
    // Dropping a table takes its indexes with it, so a query finds neither.
    for (const QString& table : tablesRead()) {
        addRow(u"table %1 missing"_s.arg(table), sql(u"DROP TABLE %1;"_s.arg(table)));
    }
    const QList<std::pair<QString, QString>> columns { { u"message"_s, u"text"_s },
        { u"message"_s, u"attributedBody"_s }, { u"message"_s, u"date"_s }, { u"message"_s, u"is_from_me"_s },
        { u"message"_s, u"handle_id"_s }, { u"message"_s, u"cache_has_attachments"_s },
        { u"message"_s, u"item_type"_s }, { u"message"_s, u"associated_message_type"_s }, { u"handle"_s, u"id"_s },
        { u"chat"_s, u"display_name"_s }, { u"attachment"_s, u"mime_type"_s }, { u"chat_message_join"_s, u"chat_id"_s },
        { u"chat_message_join"_s, u"message_id"_s }, { u"chat_handle_join"_s, u"handle_id"_s },
        { u"message_attachment_join"_s, u"attachment_id"_s } };
    // A renamed column keeps its values and its place in the table, so what the reader loses is
    // the name it asks for.
    for (const auto& [table, column] : columns) {
        addRow(u"column %1.%2 renamed"_s.arg(table, column),
            sql(u"ALTER TABLE %1 RENAME COLUMN %2 TO %2_gone;"_s.arg(table, column)));
    }
    // Dropping a column also rewrites the stored rows without its values. SQLite refuses this for
    // a column that an index uses.
    addRow(u"column message.text dropped"_s, sql(u"ALTER TABLE message DROP COLUMN text;"_s));
    addRow(u"column message.attributedBody dropped"_s, sql(u"ALTER TABLE message DROP COLUMN attributedBody;"_s));
    addRow(u"column chat.display_name dropped"_s, sql(u"ALTER TABLE chat DROP COLUMN display_name;"_s));
}

void TestDamagedHistory::addOddValues()
{
    // SQLite lets a column hold values of another type than the declared one, so the reader can
    // meet text where it expects a number. Conditions on ROWID leave part of the messages as they
    // were, which mixes sound and odd rows in one chat. ROWID is appended to handle.id to keep the
    // values distinct. For dates out of range, odd rows get the largest 64-bit integer and even
    // rows the smallest.
    const QList<std::pair<QString, QString>> updates {
        { u"message.text a blob of invalid UTF-8"_s,
            u"UPDATE message SET text = CAST(x'fffe0041' AS BLOB) WHERE ROWID % 3 = 0"_s },
        { u"message.text invalid UTF-8"_s,
            u"UPDATE message SET text = CAST(x'41c328ff80e282' AS TEXT) WHERE ROWID % 3 = 1"_s },
        { u"message.text holding NUL bytes"_s, u"UPDATE message SET text = CAST(x'00410042' AS TEXT)"_s },
        { u"message.text an integer"_s, u"UPDATE message SET text = ROWID * 1000003"_s },
        { u"message.attributedBody text"_s, u"UPDATE message SET text = NULL, attributedBody = 'streamtyped'"_s },
        { u"message.attributedBody cut short"_s,
            u"UPDATE message SET text = NULL, attributedBody = substr(attributedBody, 1, 60)"_s },
        { u"message.date text"_s, u"UPDATE message SET date = 'yesterday' WHERE ROWID % 2 = 0"_s },
        { u"message.date out of range"_s,
            u"UPDATE message SET date = iif(ROWID % 2, 9223372036854775807, -9223372036854775807 - 1)"_s },
        { u"message.date huge real"_s, u"UPDATE message SET date = 1e300 WHERE ROWID % 2 = 0"_s },
        { u"message.is_from_me and cache_has_attachments text"_s,
            u"UPDATE message SET is_from_me = 'yes', cache_has_attachments = x'01'"_s },
        { u"handle.id a blob"_s, u"UPDATE handle SET id = CAST(x'ff00fe' AS BLOB) || ROWID"_s },
        { u"handle.id invalid UTF-8"_s, u"UPDATE handle SET id = CAST(x'2b3361c0af' AS TEXT) || ROWID"_s },
        { u"chat.display_name invalid UTF-8"_s, u"UPDATE chat SET display_name = CAST(x'e28228ff' AS TEXT)"_s },
        { u"chat.display_name a blob"_s, u"UPDATE chat SET display_name = x'00ff'"_s },
        { u"attachment.mime_type a blob"_s, u"UPDATE attachment SET mime_type = CAST(x'696d6167652fff' AS BLOB)"_s },
    };
    for (const auto& [name, statement] : updates) {
        addRow(name, sql(statement));
    }
}

void TestDamagedHistory::addNulls()
{
    const QList<std::pair<QString, QString>> columns { { u"message"_s, u"date"_s }, { u"message"_s, u"is_from_me"_s },
        { u"message"_s, u"text"_s }, { u"message"_s, u"attributedBody"_s }, { u"message"_s, u"handle_id"_s },
        { u"message"_s, u"cache_has_attachments"_s }, { u"message"_s, u"item_type"_s },
        { u"message"_s, u"associated_message_type"_s }, { u"chat"_s, u"display_name"_s },
        { u"attachment"_s, u"mime_type"_s }, { u"chat_message_join"_s, u"chat_id"_s },
        { u"chat_message_join"_s, u"message_id"_s }, { u"chat_handle_join"_s, u"chat_id"_s },
        { u"chat_handle_join"_s, u"handle_id"_s }, { u"message_attachment_join"_s, u"message_id"_s },
        { u"message_attachment_join"_s, u"attachment_id"_s } };
    for (const auto& [table, column] : columns) {
        addRow(u"NULL in every %1.%2"_s.arg(table, column), sql(u"UPDATE %1 SET %2 = NULL;"_s.arg(table, column)));
    }
    // The column is declared NOT NULL, so a plain UPDATE like those above would be rejected.
    addRow(u"NULL in every handle.id"_s, nullInNotNullColumn(u"handle"_s, u"id TEXT"_s, u"id"_s));
}

// The fixture itself: before any damage the history lists and exports, so every variant starts from
// a store that works.
void TestDamagedHistory::undamagedHistoryLists()
{
    copyTemplate();
    // Stays false when the history does not open, so the check below catches a refusal as well as
    // an empty listing.
    bool sawConversations = false;
    exportEverything(sawConversations);
    QVERIFY(sawConversations);
    loadThroughModel();
}

// The columns must be declared in the order in which addRow() streams its values: the damage, then
// the flag.
void TestDamagedHistory::survives_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<bool>("throughModel");
    addTruncations();
    addBitFlips();
    addCompanionDamage();
    addSchemaDamage();
    addOddValues();
    addNulls();
}

void TestDamagedHistory::copyTemplate() const
{
    // The folder is emptied first because a companion file or damage left by the previous row
    // would otherwise sit beside the fresh chat.db, and QFile::copy() does not overwrite.
    QVERIFY(messagesFolder().removeRecursively());
    QVERIFY(messagesFolder().mkpath(u"."_s));
    const QDir from(QDir(m_template.path()).filePath(u"Library/Messages"_s));
    for (const QString& name : from.entryList(QDir::Files)) {
        // A failed check here returns from this helper alone, so a caller that must not go on has
        // to ask whether the test has failed.
        QVERIFY(QFile::copy(from.filePath(name), messagesFolder().filePath(name)));
    }
}

// The result comes back through a reference because QVERIFY needs a function that returns void.
void TestDamagedHistory::exportEverything(bool& sawConversations) const
{
    ContactNames names(m_book);
    names.load();
    const MessagesDB::Opened opened = MessagesDB::open();
    // Refusing to open is an accepted outcome for a damaged history, so this is no failure.
    // Callers that need an open store check sawConversations.
    if (!opened.db) {
        return;
    }
    const QList<Conversation> conversations = opened.db->conversations(names).conversations;
    sawConversations = !conversations.isEmpty();
    for (const Conversation& conversation : conversations) {
        const quillo::Transcript transcript = opened.db->exportTranscript(conversation, names, u"Me"_s);
        // Even a transcript that met damage must begin with the header.
        QVERIFY(transcript.text.startsWith("Quillo Export"));
    }
}

void TestDamagedHistory::loadThroughModel() const
{
    const std::shared_ptr<Model> model = Model::create(m_book, std::make_shared<quillo::FakeUserSession>());
    model->start();
    // The event loop runs while this waits, so the model can deliver its result. A list and an
    // error are both proper ends; staying in another stage until the bound is the failure.
    QTRY_VERIFY_WITH_TIMEOUT(model->stage().is == Case::list || model->stage().is == Case::error, hangBound);
}

void TestDamagedHistory::survives()
{
    QFETCH(Damage, damage);
    QFETCH(bool, throughModel);
    copyTemplate();
    // Without this the damage would be applied to a folder that was not copied properly.
    if (QTest::currentTestFailed()) {
        return;
    }
    // Damage that did not take place fails the row, which would otherwise pass on a sound history.
    QVERIFY2(damage(messagesFolder()), "the damage could not be made");

    QElapsedTimer timer;
    timer.start();
    bool sawConversations = false;
    exportEverything(sawConversations);
    // The time covers opening, listing and exporting, but not the copying or the damage.
    QVERIFY2(timer.elapsed() < hangBound, "the load and export did not end in time");
    // Checked here as well as in cleanup(), so that a snapshot left by the direct export is not
    // confused with one left by the model.
    QVERIFY(snapshotFolders().isEmpty());
    if (throughModel) {
        loadThroughModel();
    }
}

void TestDamagedHistory::damagedMidTableIsIncomplete_data()
{
    QTest::addColumn<QString>("table");
    // Says both whether the listing must call itself complete and whether it must hold as many
    // conversations as before the damage.
    QTest::addColumn<bool>("listingComplete");

    // The listing reads the messages and the handles of every chat; only transcripts read attachments.
    QTest::newRow("a page of message") << u"message"_s << false;
    QTest::newRow("a page of handle") << u"handle"_s << false;
    QTest::newRow("a page of attachment") << u"attachment"_s << true;
}

// A page damaged in the middle of a table: what could be read stays, and the listing and the
// transcripts that met the damage say they are incomplete; all else reads as before.
void TestDamagedHistory::damagedMidTableIsIncomplete()
{
    QFETCH(QString, table);
    QFETCH(bool, listingComplete);

    copyTemplate();
    ContactNames names(m_book);
    names.load();
    // The conversations and transcripts read before the damage, against which the later ones are
    // compared.
    QList<std::pair<Conversation, quillo::Transcript>> reference;
    {
        // The inner scope closes this store before the file under it is damaged.
        const MessagesDB::Opened undamaged = MessagesDB::open();
        QVERIFY(undamaged.db);
        const quillo::Listing listing = undamaged.db->conversations(names);
        QVERIFY(listing.complete);
        for (const Conversation& conversation : listing.conversations) {
            reference.append({ conversation, undamaged.db->exportTranscript(conversation, names, u"Me"_s) });
            QVERIFY(reference.back().second.complete);
        }
    }
    QVERIFY(quillo::testing::damageMiddlePage(chatDb(messagesFolder()), table) > 0);

    const MessagesDB::Opened opened = MessagesDB::open();
    QVERIFY(opened.db);
    const quillo::Listing listing = opened.db->conversations(names);
    QCOMPARE(listing.complete, listingComplete);
    // Compares two truths: for a damaged message or handle page the number of conversations has to
    // differ, for an attachment page it has to be the same.
    QCOMPARE(listing.conversations.size() == reference.size(), listingComplete);
    std::optional<std::pair<Conversation, quillo::Transcript>> incomplete;
    for (const auto& [conversation, expected] : reference) {
        // Goes through the conversations listed before the damage, so those that have since
        // dropped out of the listing are exported too.
        const quillo::Transcript transcript = opened.db->exportTranscript(conversation, names, u"Me"_s);
        if (transcript.complete) {
            QCOMPARE(transcript.text, expected.text);
            continue;
        }
        // A partial transcript may lack lines but must not contain an altered or invented one.
        // Messages with inner line breaks are compared line by line as well.
        const QList<QByteArray> lines = expected.text.split('\n');
        for (const QByteArray& line : transcript.text.split('\n')) {
            QVERIFY2(lines.contains(line), line.constData());
        }
        // The line feed is part of the comparison, so the first line has to match to its end and
        // not just as a prefix.
        QVERIFY(transcript.text.startsWith(QByteArray(lines.first() + '\n')));
        QVERIFY(transcript.count < expected.count);
        // Later matches overwrite earlier ones; any incomplete conversation will do for the
        // model's save below.
        incomplete = { conversation, transcript };
    }
    QVERIFY2(incomplete, "no transcript met the damaged page");
    saveThroughModel(incomplete->first, incomplete->second);
}

// The model knows of an incomplete listing, and saves an incomplete transcript as it is, saying so.
void TestDamagedHistory::foreignSchemaIsRefused_data()
{
    QTest::addColumn<QString>("statements");
    // The recursion has no end condition: it yields 1, 2, 3 and so on, so the count would never be
    // returned.
    const QString endless
        = u"(WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r) > 0"_s;
    // The real rows live on under another name and the view shows the same columns, so the table's
    // name and columns alone do not give it away.
    QTest::newRow("handle a view of an endless query")
        << u"ALTER TABLE handle RENAME TO kept; CREATE VIEW handle AS SELECT * FROM kept WHERE %1;"_s.arg(endless);
    QTest::newRow("message a view of an endless query")
        << u"ALTER TABLE message RENAME TO kept; CREATE VIEW message AS SELECT * FROM kept WHERE %1;"_s.arg(endless);
    QTest::newRow("attachment a virtual table")
        << u"DROP TABLE attachment; CREATE VIRTUAL TABLE attachment USING fts5(mime_type);"_s;
    // Names that begin with sqlite_ are reserved and CREATE VIEW would refuse this one, so the
    // entry is written straight into sqlite_master.
    QTest::newRow("the statistics a view")
        << u"DROP TABLE sqlite_stat1; PRAGMA writable_schema = ON; INSERT INTO sqlite_master VALUES "
           "('view', 'sqlite_stat1', 'sqlite_stat1', 0, 'CREATE VIEW sqlite_stat1 AS SELECT 1 tbl, 2 idx, 3 stat');"_s;
}

// A view or a virtual table in a table's place would run the file's own SQL or module, an endless
// query among them: the history does not open.
void TestDamagedHistory::foreignSchemaIsRefused()
{
    QFETCH(QString, statements);
    copyTemplate();
    QVERIFY(sql(statements)(messagesFolder()));
    const MessagesDB::Opened opened = MessagesDB::open();
    QVERIFY(!opened.db);
    // The expected value is wrapped because QCOMPARE needs the same type on both sides.
    QCOMPARE(opened.failure, std::optional<quillo::OpenFailure>(quillo::MessagesError::openFailed));
    QVERIFY(snapshotFolders().isEmpty());
}

// A value past the longest the store reads fails its statement as a damaged page does.
void TestDamagedHistory::overlongValueIsIncomplete()
{
    copyTemplate();
    // One byte more than 64 MiB, 67108865 in all. Text is set to NULL so that the body has to come
    // from the archive, and the message is picked through the join table so that it belongs to a
    // chat.
    QVERIFY(sql(u"UPDATE message SET text = NULL, attributedBody = zeroblob(64 * 1024 * 1024 + 1)"
                " WHERE ROWID = (SELECT max(message_id) FROM chat_message_join);"_s)(messagesFolder()));
    ContactNames names(m_book);
    names.load();
    const MessagesDB::Opened opened = MessagesDB::open();
    QVERIFY(opened.db);
    const quillo::Listing listing = opened.db->conversations(names);
    // The listing is not affected by the long value; just the export of the one conversation that
    // holds it is.
    QVERIFY(listing.complete);
    const auto incomplete = std::count_if(listing.conversations.begin(), listing.conversations.end(),
        [&](const Conversation& c) { return !opened.db->exportTranscript(c, names, u"Me"_s).complete; });
    QCOMPARE(incomplete, 1);
}

void TestDamagedHistory::saveThroughModel(const Conversation& conversation, const quillo::Transcript& expected) const
{
    auto user = std::make_shared<quillo::FakeUserSession>();
    // Must be the name passed to exportTranscript() for the expected text, since the saved file is
    // compared byte for byte.
    user->name = u"Me"_s;
    user->downloads = QDir::home().filePath(u"Downloads"_s);
    QVERIFY(QDir().mkpath(user->downloads));
    const std::shared_ptr<Model> model = Model::create(m_book, user);
    model->start();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::list, hangBound);
    const MessagesDB::Opened opened = MessagesDB::open();
    // The names are not loaded here because just the completeness of the listing is compared.
    QCOMPARE(model->listingComplete(), opened.db->conversations(ContactNames(m_book)).complete);
    model->setSelected(conversation);
    model->save();
    QTRY_COMPARE_WITH_TIMEOUT(model->stage().is, Case::done, hangBound);
    // An incomplete transcript still reaches the done stage; the flag is what tells the user that
    // something is lacking.
    QVERIFY(!model->stage().complete);
    QCOMPARE(model->stage().count, expected.count);
    QFile file(model->stage().url.toLocalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected.text);
    // Cleared so that the next row's save does not find the file of this one.
    QVERIFY(QDir(user->downloads).removeRecursively());
}

// The tests need an event loop for the model but no window system.
QTEST_GUILESS_MAIN(TestDamagedHistory)
#include "TestDamagedHistory.moc"
