/*
 * Puts arbitrary values into the columns of a tiny message history, then lists and exports it, and
 * aborts if the transcript is not well-formed UTF-8. LLVMFuzzerInitialize writes the history and
 * loads the contact names once; each input then overwrites the same rows through rewriteRow() and
 * opens the history anew. The Fixture is shared by all inputs, so a row whose update fails keeps
 * the values it had.
 */
#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "messages/Utf8.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tools/ArchivedString.h"
#include "tools/HistoryWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;
using quillo::tools::HistoryWriter;

namespace {

// A one-chat history under a home of its own; its one message row is rewritten for every input.
struct Fixture
{
    QTemporaryDir home;
    qint64 chat = 0;
    // Null until LLVMFuzzerInitialize fills it; the listing and the export dereference it.
    std::unique_ptr<quillo::ContactNames> names;
};

Fixture& fixture()
{
    // Made at the first call, before TMPDIR is changed, so the home itself is created in the usual
    // temporary folder. It lives until the process exits, and the folder with it.
    static Fixture instance;
    return instance;
}

void writeHistory(Fixture& f)
{
    HistoryWriter history(f.home.path());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    f.chat = history.addChat({ ann });
    // The message gets an attachment too, since rewriteRow() also updates that table.
    history.addMessage({ .chat = f.chat,
        .handle = ann,
        .date = 700000000,
        .text = u"hello"_s,
        .attributedBody = quillo::tools::archivedAttributedString(u"hello"_s),
        .attachmentMimeTypes = { u"image/png"_s } });
    history.finish();
}

// Binds one value of a kind the input chooses: NULL, an integer, a real, text or a blob.
void bindValue(sqlite3_stmt* statement, int index, FuzzedDataProvider& input)
{
    // Both 3 and 4 lead to the default case, so two draws in five give bytes, which a further bit
    // makes text or a blob.
    switch (input.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        sqlite3_bind_null(statement, index);
        break;
    case 1:
        sqlite3_bind_int64(statement, index, input.ConsumeIntegral<sqlite3_int64>());
        break;
    case 2:
        sqlite3_bind_double(statement, index, input.ConsumeFloatingPoint<double>());
        break;
    default: {
        const std::string bytes = input.ConsumeRandomLengthString(512);
        const int size = static_cast<int>(bytes.size());
        if (input.ConsumeBool()) {
            // SQLITE_TRANSIENT has SQLite copy the bytes, which are gone before the statement is
            // stepped. The explicit size keeps NUL bytes inside the value.
            sqlite3_bind_text(statement, index, bytes.data(), size, SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_blob(statement, index, bytes.data(), size, SQLITE_TRANSIENT);
        }
    }
    }
}

void run(sqlite3* db, const char* sql, int parameters, FuzzedDataProvider& input)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        // SQLite numbers parameters from 1.
        for (int i = 1; i <= parameters; ++i) {
            bindValue(statement, i, input);
        }
        sqlite3_step(statement);
    }
    // After a failed prepare the statement is null, and finalizing null does nothing.
    sqlite3_finalize(statement);
}

void rewriteRow(FuzzedDataProvider& input)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(quillo::MessagesDB::path()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        == SQLITE_OK) {
        // The setting belongs to the connection, so it is made at each opening. The history need
        // not survive a power cut, and waiting for the disk would slow every input.
        sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        // Without a WHERE clause each update reaches every row of its table. The order of these
        // calls and of the columns decides which input bytes land where, so changing it gives
        // saved inputs another meaning.
        run(db,
            "UPDATE message SET text = ?, attributedBody = ?, is_from_me = ?, cache_has_attachments = ?, date = ?, "
            "handle_id = ?",
            6, input);
        run(db, "UPDATE handle SET id = ?", 1, input);
        run(db, "UPDATE attachment SET mime_type = ?", 1, input);
        run(db, "UPDATE chat SET display_name = ?", 1, input);
    }
    // Also needed after a failed open, which usually still leaves a handle to release.
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fixture& f = fixture();
    // Set before the history is written or opened, so that both happen under the temporary home.
    qputenv("HOME", QFile::encodeName(f.home.path()));
    qputenv("TMPDIR", QFile::encodeName(f.home.path()));
    writeHistory(f);
    auto book = std::make_shared<quillo::MemoryAddressBook>();
    // The handle is +33612345678 and this number 0612345678: they share their last nine digits, so
    // comparing the plain strings would not match them.
    book->setContacts({ { .givenName = u"Ann"_s, .familyName = u"Lee"_s, .phoneNumbers = { u"0612345678"_s } } });
    f.names = std::make_unique<quillo::ContactNames>(book);
    f.names->load();
    return 0;
}

// The export's row handling on arbitrary column values: ill-formed UTF-8, NUL bytes, blobs in text
// columns, integers of any size, NULL anywhere. The transcript must come out as well-formed UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fixture& f = fixture();
    FuzzedDataProvider input(data, size);
    rewriteRow(input);
    const quillo::MessagesDB::Opened opened = quillo::MessagesDB::open();
    if (opened.db) {
        static_cast<void>(opened.db->conversations(*f.names));
        // The chat's id comes from the fixture, not from the listing, so the export runs whatever
        // the listing made of the rewritten rows.
        const quillo::Transcript transcript
            = opened.db->exportTranscript({ u"p:Ann Lee"_s, { f.chat }, u"Ann Lee"_s }, *f.names, u"Me"_s);
        // Whatever the columns hold, the file written from the transcript is UTF-8.
        if (!quillo::utf8::isWellFormed(transcript.text)) {
            std::abort();
        }
    }
    return 0;
}
