#include "model/Model.h"

#include "messages/ContactNames.h"
#include "messages/Text.h"
#include "model/Background.h"

#include <QThread>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace quillo {

namespace {

constexpr auto pollPeriod = 1500ms;

bool isQueryTrimmed(char32_t c)
{
    return c == U'\t' || text::isSpaceSeparator(c);
}

}  // namespace

bool operator==(const Model::Stage& a, const Model::Stage& b)
{
    if (a.is != b.is) {
        return false;
    }
    return a.is != Model::Stage::Case::done || (a.url == b.url && a.count == b.count);
}

std::shared_ptr<Model> Model::create(std::shared_ptr<const AddressBook> book, std::shared_ptr<const UserSession> user)
{
    // A background task may let go of the model last; it is then destroyed on its own thread.
    return std::shared_ptr<Model>(new Model(std::move(book), std::move(user)), [](Model* model) {
        if (QThread::currentThread() == model->thread()) {
            delete model;
        } else {
            model->deleteLater();
        }
    });
}

Model::Model(std::shared_ptr<const AddressBook> book, std::shared_ptr<const UserSession> user)
    : m_names(std::make_shared<ContactNames>(std::move(book)))
    , m_user(std::move(user))
{
    m_contacts = m_names->status();
}

Model::~Model() = default;

void Model::setStage(Stage stage)
{
    Q_EMIT objectWillChange();
    m_stage = std::move(stage);
}

void Model::setConversations(QList<Conversation> conversations)
{
    Q_EMIT objectWillChange();
    m_conversations = std::move(conversations);
}

void Model::setQuery(QString query)
{
    Q_EMIT objectWillChange();
    m_query = std::move(query);
}

void Model::setSelected(std::optional<Conversation> selected)
{
    Q_EMIT objectWillChange();
    m_selected = std::move(selected);
}

void Model::setContacts(ContactsAuthorization contacts)
{
    Q_EMIT objectWillChange();
    m_contacts = contacts;
}

void Model::start()
{
    if (MessagesDB::hasAccess()) {
        load();
        return;
    }
    setStage({ Stage::Case::access });
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(pollPeriod);
    connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [model = weak_from_this()] {
        const bool access = MessagesDB::hasAccess();
        if (const std::shared_ptr<Model> alive = model.lock(); alive && access) {
            alive->tick();
        }
    });
    m_timer->start();
}

void Model::tick()
{
    m_timer->stop();
    load();
}

void Model::load()
{
    setStage({ Stage::Case::loading });
    runInBackground([model = shared_from_this(), names = m_names]() mutable {
        names->load();
        MessagesDB::Opened opened = MessagesDB::open();
        QList<Conversation> conversations = opened.db ? opened.db->conversations(*names) : QList<Conversation>();
        postTo(
            std::move(model), [db = std::move(opened.db), conversations = std::move(conversations)](Model& m) mutable {
                m.finishLoad(std::move(db), std::move(conversations));
            });
    });
}

void Model::finishLoad(std::shared_ptr<MessagesDB> db, QList<Conversation> conversations)
{
    const bool opened = db != nullptr;
    m_db = std::move(db);
    setConversations(std::move(conversations));
    setStage({ opened ? Stage::Case::list : Stage::Case::error });
}

void Model::askContacts()
{
    m_names->request([model = weak_from_this()](bool granted) {
        const std::shared_ptr<Model> alive = model.lock();
        if (!alive) {
            return;
        }
        alive->setContacts(alive->m_names->status());
        if (granted) {
            alive->load();
        }
    });
}

QList<Conversation> Model::filtered() const
{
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
