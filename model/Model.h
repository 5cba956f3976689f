#pragma once

#include "messages/AddressBook.h"
#include "messages/Messages.h"
#include "messages/backup/Backup.h"
#include "model/FoundBackups.h"
#include "model/SaveFailure.h"

#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace quillo::database {
class Interrupter;
}  // namespace quillo::database

namespace quillo {

class BackupSource;
class ContactNames;
class HistorySource;
class UserSession;

// The one observable state object of the application. Lives on the main thread, which alone
// writes its fields; every published write emits objectWillChange() first, also when the value
// does not change. Loads and saves run as background tasks that hold the model, the store and the
// contact index until they end and then post their result back to the main thread.
class Model : public QObject, public std::enable_shared_from_this<Model>
{
    Q_OBJECT

public:
    struct Stage
    {
        enum class Case
        {
            access,
            choose,  // the access screen as a chooser of another history; it never moves on by itself
            loading,
            password,  // an encrypted backup waits for its password; `reason` says whether one was refused
            unlocking,  // a load with the password given is deriving the backup's keys
            list,
            saving,
            done,
            error,
        };

        Case is = Case::loading;
        QUrl url;  // done: the saved file
        qint64 count = 0;  // done: the messages written
        bool complete = true;  // done: false when the history failed part-way and messages are missing
        // error: why the history could not be opened; absent when a transcript was not written.
        // password: needsPassword, or wrongPassword once one was refused.
        std::optional<MessagesError> reason;
        // error: where and why a transcript was not written; absent when the history failed.
        std::optional<SaveFailure> notSaved;

        static Stage done(QUrl file, qint64 messages, bool complete = true)
        {
            return { Case::done, std::move(file), messages, complete, std::nullopt };
        }
        static Stage error(std::optional<MessagesError> why) { return { Case::error, {}, 0, true, why }; }
        static Stage password(MessagesError why) { return { Case::password, {}, 0, true, why }; }
        static Stage saveFailed(SaveFailure failure)
        {
            return { Case::error, {}, 0, true, std::nullopt, std::move(failure) };
        }
        friend bool operator==(const Stage& a, const Stage& b);
    };

    // The model is always held by a shared pointer, and destroyed on the thread it lives on.
    // `book` is the desktop's; every load reads it, then the history's own books, then `files`.
    static std::shared_ptr<Model> create(std::shared_ptr<const AddressBook> book,
        std::shared_ptr<const UserSession> user, QList<std::shared_ptr<const AddressBook>> files = {});
    ~Model() override;

    const Stage& stage() const { return m_stage; }
    const QList<Conversation>& conversations() const { return m_conversations; }
    // False when the last load's listing failed part-way, so conversations may be missing.
    bool listingComplete() const { return m_listingComplete; }
    const QString& query() const { return m_query; }
    const std::optional<Conversation>& selected() const { return m_selected; }
    // The days of the selected conversation that a save writes; every new selection starts with
    // the whole conversation.
    const Period& period() const { return m_period; }
    // The time of the selected conversation's first message, read in the background once it is
    // selected; absent until then, and when it has none.
    const std::optional<TimePoint>& firstMessage() const { return m_firstMessage; }
    // Of the periods offered with setOfferedPeriods(), those in which the selected conversation
    // has no message, read with its first message; empty until then.
    const QList<Period>& emptyPeriods() const { return m_emptyPeriods; }
    // notDetermined until the address book's status is known, soon after creation.
    ContactsAuthorization contacts() const { return m_contacts; }
    // What findBackups() found last: the backups under ~/Library/Application Support/MobileSync/Backup,
    // newest first, and whether the live Messages folder can be read.
    const QList<backup::Info>& backups() const { return m_backups; }
    // The folders there that hold no backup that can be read, by name, with why.
    const QList<UnreadableBackup>& unreadableBackups() const { return m_unreadable; }
    bool liveFolderFound() const { return m_liveFolderFound; }

    void setStage(Stage stage);
    void setQuery(QString query);
    // A conversation other than the one selected starts with the whole conversation as its period.
    void setSelected(std::optional<Conversation> selected);
    void setPeriod(Period period);
    // The periods a screen offers besides the whole conversation; each later selection reads which
    // of them hold no message.
    void setOfferedPeriods(QList<Period> periods);

    // Changes the history that the next start() or load() reads: the live Messages folder (the
    // default), or the iPhone backup in `folder` (a backup, or a folder holding one). The old
    // history's conversations, selection, query, names, store and source go, and a load started
    // for it is dropped whenever it ends. Choosing a backup stops the access poll for good.
    void readLiveFolder();
    void readBackup(const QString& folder);
    // The password of the encrypted backup chosen last, for its next load. The bytes are copied;
    // the caller wipes its own. Ignored for the live folder and once the backup is unlocked.
    void givePassword(QByteArrayView password);
    // Gives the password as above and loads with it, in the unlocking stage.
    void unlock(QByteArrayView password);
    // Shows the access screen as a chooser of another history: no poll runs, and a load still
    // running for the history that is open is dropped. The history stays open until another is read.
    void choose();
    // Looks for backups and for the live folder in the background; backups() follows.
    void findBackups();

    // Whether the history is a backup, and the one the open store came from (absent for the live
    // folder or while no store is open).
    bool readsBackup() const { return m_backup != nullptr; }
    // The backup folder as chosen, while the history is a backup; empty otherwise.
    const QString& backupFolder() const { return m_backupFolder; }
    // Where the history is read: that backup folder, or the live chat.db.
    QString historyPath() const;
    const std::optional<backup::Info>& openBackup() const { return m_openBackup; }
    // What the backup chosen last says of itself, once a load of it has read that, opened or not
    // (one that asks for its password, say); absent for the live folder.
    const std::optional<backup::Info>& chosenBackup() const { return m_chosenBackup; }

    // Tests access: loads at once, or shows the access screen and, while the program started
    // without a history and none has been opened since, polls every 1.5 seconds. A backup is never
    // waited for: its load tells why it cannot be read.
    void start();
    void load();
    void askContacts();
    // A transcript read already, when it is the one of that conversation over that period.
    using ReadTranscript = std::function<std::optional<Transcript>(const Conversation&, const Period&)>;

    // Saves the selected conversation into the Downloads folder; its transcript is the one `read`
    // answers, if it answers one, else read from the store.
    void save(ReadTranscript read = {});

    // The conversations whose title holds the trimmed, lower-cased query, in their order.
    QList<Conversation> filtered() const;

    // Called on a load's background task once its history is open and its names are read, before
    // the conversations are listed, with the store and the names: work that needs nothing else can
    // run beside the listing. Every load started from then on calls it.
    using OpenedHook = std::function<void(
        const std::shared_ptr<MessagesDB>& store, const std::shared_ptr<const ContactNames>& names)>;
    void setOpenedHook(OpenedHook hook) { m_openedHook = std::move(hook); }

    // The store opened by the last load that ended, if any; for callers that export without saving.
    std::shared_ptr<MessagesDB> store() const { return m_db; }
    std::shared_ptr<const ContactNames> names() const { return m_names; }

Q_SIGNALS:
    void objectWillChange();

private:
    Model(std::shared_ptr<const AddressBook> book, std::shared_ptr<const UserSession> user,
        QList<std::shared_ptr<const AddressBook>> files);

    void setConversations(Listing listing);
    void setContacts(ContactsAuthorization contacts);
    // Reads the address book's status on a background task, then writes `contacts` and, when
    // `thenLoad`, loads.
    void refreshContacts(bool thenLoad);
    void tick();
    void startLoad();
    // Interrupts the loads still running: their history is left, and their results would be dropped.
    void leaveLoads();
    void changeHistory(std::shared_ptr<const HistorySource> source, std::shared_ptr<BackupSource> backup);
    void finishLoad(
        MessagesDB::Opened opened, Listing listing, ContactsAuthorization contacts, std::optional<backup::Info> info);
    void setBackups(FoundBackups backups, bool liveFolder);
    // Reads the selected conversation's first message time on a background task, from the open
    // store; a result that comes after another selection, load or history is dropped.
    void readFirstMessage();
    void setFirstMessage(std::optional<TimePoint> first);
    void setEmptyPeriods(QList<Period> empty);
    // Whether a result read for conversation `id` at that history and load still answers the model.
    bool isStillAsked(const QString& id, quint64 generation, quint64 loads) const;

    Stage m_stage;
    QList<Conversation> m_conversations;
    bool m_listingComplete = true;
    QString m_query;
    std::optional<Conversation> m_selected;
    Period m_period;
    std::optional<TimePoint> m_firstMessage;
    QList<Period> m_offeredPeriods;
    QList<Period> m_emptyPeriods;
    ContactsAuthorization m_contacts = ContactsAuthorization::notDetermined;
    std::shared_ptr<MessagesDB> m_db;
    const std::shared_ptr<const AddressBook> m_book;
    const QList<std::shared_ptr<const AddressBook>> m_files;
    std::shared_ptr<const HistorySource> m_source;
    std::shared_ptr<BackupSource> m_backup;  // m_source when it is a backup, else null
    QString m_backupFolder;  // as chosen, while the history is a backup
    std::optional<backup::Info> m_openBackup;
    std::optional<backup::Info> m_chosenBackup;
    // Counts the changes of history and the choosers shown: a load posts its result only into the
    // generation it was started in.
    quint64 m_generation = 0;
    // One for each load running, which interrupts its statements and abandons its key derivation.
    QList<std::shared_ptr<database::Interrupter>> m_loads;
    // Counts the loads that ended: each set the status of all the books it read, which a status of
    // the desktop's books alone, asked for before it ended, must not undo.
    quint64 m_loadsEnded = 0;
    // A history was opened (a load ended with a store, or a backup was chosen): no access poll then.
    bool m_opened = false;
    // One index per history, so that a load still running for an old one fills only its own.
    std::shared_ptr<ContactNames> m_names;
    QList<backup::Info> m_backups;
    QList<UnreadableBackup> m_unreadable;
    bool m_liveFolderFound = false;
    std::unique_ptr<QTimer> m_timer;
    const std::shared_ptr<const UserSession> m_user;
    OpenedHook m_openedHook;
};

}  // namespace quillo
