/*
 * Holds the application's state and moves it from stage to stage: start() loads or waits for
 * access, a load works in the background, and finishLoad() writes its result and ends in the list,
 * password or error stage. Background tasks work on captured shared pointers and values and return
 * through postTo(). Two counters tell whether a late result still counts: m_generation rises with
 * a change of history and with choose(), m_loadsEnded with each load whose result is taken.
 * Changing the history only resets the fields, so start(), load() or unlock() must follow to read
 * the new one.
 */
#include "model/Model.h"

#include "messages/BackupSource.h"
#include "messages/ContactNames.h"
#include "messages/HistorySource.h"
#include "messages/Text.h"
#include "messages/books/LoadBooks.h"
#include "messages/database/Interrupter.h"
#include "model/Background.h"

#include <QDir>
#include <QThread>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace quillo {

namespace {

constexpr auto pollPeriod = 1500ms;

bool isQueryTrimmed(char32_t c)
{
    // The tab is named apart because Unicode classes it as a control character, not as a space
    // separator.
    return c == U'\t' || text::isSpaceSeparator(c);
}

MessagesError reasonOf(const OpenFailure& failure)
{
    // The snapshot directory could not be made: no copy could be opened.
    const auto* error = std::get_if<MessagesError>(&failure);
    return error != nullptr ? *error : MessagesError::openFailed;
}

Model::Stage failedStage(MessagesError reason)
{
    // Both reasons lead to the password screen; the stage carries the reason on, so a refused
    // password can be told from a first request.
    if (reason == MessagesError::needsPassword || reason == MessagesError::wrongPassword) {
        return Model::Stage::password(reason);
    }
    return Model::Stage::error(reason);
}

// What the chosen backup says of itself, for the line that names the open history and for the
// password screen.
std::optional<backup::Info> infoOf(const QString& folder)
{
    const auto located = backup::locate(folder);
    const QString* path = std::get_if<QString>(&located);
    // A folder without a backup and a backup whose info cannot be read both give an absent value;
    // the reason is not passed on from here.
    if (path == nullptr) {
        return std::nullopt;
    }
    auto info = backup::readInfo(*path);
    auto* read = std::get_if<backup::Info>(&info);
    return read != nullptr ? std::optional(std::move(*read)) : std::nullopt;
}

}  // namespace

bool operator==(const Model::Stage& a, const Model::Stage& b)
{
    if (a.is != b.is) {
        return false;
    }
    // Only the fields that a case uses are compared: two loading stages are equal whatever their
    // count or url holds.
    switch (a.is) {
    case Model::Stage::Case::done:
        return a.url == b.url && a.count == b.count && a.complete == b.complete;
    case Model::Stage::Case::error:
        return a.reason == b.reason && a.notSaved == b.notSaved;
    case Model::Stage::Case::password:
        return a.reason == b.reason;
    default:
        return true;
    }
}

std::shared_ptr<Model> Model::create(std::shared_ptr<const AddressBook> book, std::shared_ptr<const UserSession> user,
    QList<std::shared_ptr<const AddressBook>> files)
{
    // A background task may let go of the model last; it is then destroyed on its own thread.
    std::shared_ptr<Model> model(new Model(std::move(book), std::move(user), std::move(files)), [](Model* dying) {
        if (QThread::currentThread() == dying->thread()) {
            delete dying;
        } else {
            // The deletion is left to the event loop of the model's own thread.
            dying->deleteLater();
        }
    });
    // Cannot move into the constructor: it calls shared_from_this(), which needs a shared pointer
    // that already owns the model.
    model->refreshContacts(false);
    return model;
}

// Members are initialised in the order of their declaration, so m_book must stay declared before
// m_names: it copies `book`, which m_names then moves from.
Model::Model(std::shared_ptr<const AddressBook> book, std::shared_ptr<const UserSession> user,
    QList<std::shared_ptr<const AddressBook>> files)
    : m_book(book)
    , m_files(std::move(files))
    , m_source(liveFolder())
    , m_names(std::make_shared<ContactNames>(std::move(book)))
    , m_user(std::move(user))
{
}

// Defined here because the header only declares QTimer, and deleting the one in m_timer needs the
// complete type.
Model::~Model() = default;

void Model::setStage(Stage stage)
{
    Q_EMIT objectWillChange();
    m_stage = std::move(stage);
}

void Model::setConversations(Listing listing)
{
    Q_EMIT objectWillChange();
    m_conversations = std::move(listing.conversations);
    m_listingComplete = listing.complete;
}

void Model::setQuery(QString query)
{
    Q_EMIT objectWillChange();
    m_query = std::move(query);
}

void Model::setSelected(std::optional<Conversation> selected)
{
    // Selecting the same id again replaces the conversation but keeps its period and first
    // message. Clearing the selection counts as a change.
    const bool another = !selected || !m_selected || selected->id != m_selected->id;
    Q_EMIT objectWillChange();
    m_selected = std::move(selected);
    if (another) {
        m_period = {};
        m_firstMessage.reset();
        m_emptyPeriods.clear();
        readFirstMessage();
    }
}

void Model::setContacts(ContactsAuthorization contacts)
{
    Q_EMIT objectWillChange();
    m_contacts = contacts;
}

void Model::readLiveFolder()
{
    changeHistory(liveFolder(), nullptr);
}

void Model::readBackup(const QString& folder)
{
    auto backup = std::make_shared<BackupSource>(folder);
    changeHistory(backup, backup);
    // Must follow changeHistory(), which clears the folder.
    m_backupFolder = folder;
    m_opened = true;
    if (m_timer) {
        m_timer->stop();  // the live folder's access is no longer waited for
    }
}

void Model::changeHistory(std::shared_ptr<const HistorySource> source, std::shared_ptr<BackupSource> backup)
{
    // A load that ends in spite of its interruption is caught by this count: started in generation
    // 3, it finds 4 and its result is dropped.
    ++m_generation;
    leaveLoads();
    // The old source goes with its keys, unless a running load or save still holds it.
    m_source = std::move(source);
    m_backup = std::move(backup);
    m_backupFolder.clear();
    m_db.reset();
    m_openBackup.reset();
    m_chosenBackup.reset();
    m_names = std::make_shared<ContactNames>(m_book);
    setConversations({});
    setSelected(std::nullopt);
    setQuery({});
}

QString Model::historyPath() const
{
    return m_backup ? m_backupFolder : MessagesDB::path();
}

void Model::givePassword(QByteArrayView password)
{
    if (m_backup) {
        m_backup->givePassword(password);
    }
}

void Model::start()
{
    // A source that does not await access is loaded even without it, so that the load can report
    // the reason.
    if (m_source->hasAccess() || !m_source->awaitsAccess()) {
        load();
        return;
    }
    setStage({ Stage::Case::access });
    if (m_opened) {
        return;  // the access screen is then a chooser: only a click moves it on
    }
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(pollPeriod);
    // The weak pointer keeps the timer, which the model owns, from keeping the model alive in
    // turn. With the timer as context, the connection ends when the timer is destroyed.
    connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [model = weak_from_this(), source = m_source] {
        const bool access = source->hasAccess();
        if (const std::shared_ptr<Model> alive = model.lock(); alive && access) {
            alive->tick();
        }
    });
    m_timer->start();
}

void Model::tick()
{
    // Stopped first, so that access once granted starts one load and not another at each period.
    m_timer->stop();
    load();
}

void Model::choose()
{
    if (m_timer) {
        m_timer->stop();
    }
    ++m_generation;
    leaveLoads();
    setStage({ Stage::Case::choose });
}

void Model::load()
{
    setStage({ Stage::Case::loading });
    startLoad();
}

void Model::unlock(QByteArrayView password)
{
    // The password must reach the source before the load starts on it. load() is not used here,
    // since it would show the loading stage instead.
    givePassword(password);
    setStage({ Stage::Case::unlocking });
    startLoad();
}

void Model::leaveLoads()
{
    for (const std::shared_ptr<database::Interrupter>& load : std::as_const(m_loads)) {
        load->interrupt();
    }
    // The tasks themselves end later; their removeOne() then finds nothing in the list, which does
    // no harm.
    m_loads.clear();
}

void Model::startLoad()
{
    auto interrupter = std::make_shared<database::Interrupter>();
    m_loads.append(interrupter);
    // The store comes first: the history's own address books are read from its snapshot.
    runInBackground([model = shared_from_this(), names = m_names, source = m_source, folder = m_backupFolder,
                        generation = m_generation, interrupter, hook = m_openedHook]() mutable {
        MessagesDB::Opened opened = MessagesDB::open(*source, interrupter);
        // Runs without a store too, then with an empty directory, because the contacts' status is
        // reported either way.
        const std::shared_ptr<const AddressBook> books = booksOfLoad(model->m_book, *source,
            opened.db ? opened.db->snapshotDirectory() : QString(), model->m_files, interrupter);
        if (opened.db) {
            names->load(*books);
            if (hook) {
                hook(opened.db, names);
            }
        }
        const ContactsAuthorization contacts = books->status();
        // Comes after names->load(), since the listing is given the names. Without a store it
        // stays empty.
        Listing listing = opened.db ? opened.db->conversations(*names) : Listing();
        // Read even when the store did not open, so that the password screen can name the backup.
        std::optional<backup::Info> info = folder.isEmpty() ? std::nullopt : infoOf(folder);
        postTo(std::move(model),
            [opened = std::move(opened), listing = std::move(listing), contacts, info = std::move(info), generation,
                interrupter = std::move(interrupter)](Model& m) mutable {
                m.m_loads.removeOne(interrupter);
                if (generation == m.m_generation) {
                    m.finishLoad(std::move(opened), std::move(listing), contacts, std::move(info));
                }
            });
    });
}

// Any source of names counts as permission: the desktop's books, or a book file of the history
// or of the command line.
void Model::finishLoad(
    MessagesDB::Opened opened, Listing listing, ContactsAuthorization contacts, std::optional<backup::Info> info)
{
    // Must rise before readFirstMessage() below, which captures it: raised afterwards, it would
    // make isStillAsked() refuse that result.
    ++m_loadsEnded;
    setContacts(contacts);
    m_db = std::move(opened.db);
    // Copies `info` before the next line moves it away.
    m_openBackup = m_db ? info : std::nullopt;
    m_chosenBackup = std::move(info);
    if (m_db) {
        m_opened = true;
    }
    setConversations(std::move(listing));
    // A selection kept across a reload is read again here from the new store, as no setSelected()
    // call does it.
    readFirstMessage();
    // The failure is dereferenced only without a store, which relies on open() setting one
    // whenever it returns no store.
    setStage(m_db ? Stage { Stage::Case::list } : failedStage(reasonOf(*opened.failure)));
}

void Model::findBackups()
{
    runInBackground([model = shared_from_this()]() mutable {
        FoundBackups found = findBackupsIn(backup::backupsFolder(QDir::homePath()));
        // Asks a live source of its own, since m_source may be a backup.
        const bool live = liveFolder()->hasAccess();
        postTo(std::move(model),
            [found = std::move(found), live](Model& m) mutable { m.setBackups(std::move(found), live); });
    });
}

void Model::setBackups(FoundBackups backups, bool liveFolder)
{
    Q_EMIT objectWillChange();
    m_backups = std::move(backups.readable);
    m_unreadable = std::move(backups.unreadable);
    m_liveFolderFound = liveFolder;
}

void Model::askContacts()
{
    // A request still waiting for its answer does not keep the model alive. A refusal updates the
    // status too, but only a grant loads again.
    m_names->request([model = weak_from_this()](bool granted) {
        if (const std::shared_ptr<Model> alive = model.lock()) {
            alive->refreshContacts(granted);
        }
    });
}

// The address book's status may take as long as its bus to come (a stopped bus daemon answers
// never), so it is read on a background task and written on the main thread once known.
void Model::refreshContacts(bool thenLoad)
{
    runInBackground([model = shared_from_this(), names = m_names, thenLoad, loads = m_loadsEnded]() mutable {
        const ContactsAuthorization status = names->status();
        postTo(std::move(model), [status, thenLoad, loads](Model& m) {
            // Asked for at count 0 and answered at count 1, a status is dropped, because the load
            // in between set a fuller one. With `thenLoad` it is written regardless, as a new load
            // follows.
            if (!thenLoad && loads != m.m_loadsEnded) {
                return;
            }
            m.setContacts(status);
            if (thenLoad) {
                m.load();
            }
        });
    });
}

QList<Conversation> Model::filtered() const
{
    // Query and titles are both lower-cased and composed, so an "é" typed as "e" with a combining
    // accent finds a title that holds the single character.
    const QString wanted = text::nfc(text::lower(text::trimmed(m_query, isQueryTrimmed).toString()));
    if (wanted.isEmpty()) {
        return m_conversations;
    }
    QList<Conversation> found;
    for (const Conversation& conversation : m_conversations) {
        if (text::nfc(text::lower(conversation.title)).contains(wanted)) {
            found.append(conversation);
        }
    }
    return found;
}

}  // namespace quillo
