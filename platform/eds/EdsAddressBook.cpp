// GLib declares struct members named `signals`, which Qt's keyword macro would rewrite wherever
// keywords are on, so the EDS headers come before any Qt header.
#include <libebook/libebook.h>

#include "platform/eds/EdsAddressBook.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QList>

#include "platform/Threads.h"
#include "platform/eds/EdsContact.h"

namespace quillo {

namespace {

constexpr const gchar* busService = "org.freedesktop.DBus";
constexpr const gchar* busPath = "/org/freedesktop/DBus";

// The names carry a version that changes between EDS releases.
constexpr const gchar* sourcesPrefix = "org.gnome.evolution.dataserver.Sources";
constexpr const gchar* booksPrefix = "org.gnome.evolution.dataserver.AddressBook";

// The bus daemon answers from memory; one slower than this is taken for no bus at all.
constexpr gint busCallTimeoutMs = 1000;

// Asks the client not to wait for the backend to report itself connected to its store: any other
// value waits out the whole interval even for a local book, and 0 waits for ever.
constexpr guint32 noConnectedWait = G_MAXUINT32;

struct Services
{
    bool sources = false;
    bool books = false;
};

// A connection of our own rather than the shared one: the shared one ends the process when the
// bus goes away, and it is shared only while held, so a check would reconnect anyway.
GDBusConnection* connectToSessionBus(GCancellable* cancellable)
{
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    GDBusConnection* bus = nullptr;
    if (address != nullptr) {
        const auto flags = static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        bus = g_dbus_connection_new_for_address_sync(address, flags, nullptr, cancellable, &error);
    }
    g_free(address);
    g_clear_error(&error);
    return bus;
}

// Adds the EDS services among the names that `method` of the bus daemon lists.
void findServices(GDBusConnection* bus, const gchar* method, Services& found, GCancellable* cancellable)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, busService, busPath, busService, method, nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, busCallTimeoutMs, cancellable, &error);
    if (reply == nullptr) {
        g_clear_error(&error);
        return;
    }
    GVariant* list = g_variant_get_child_value(reply, 0);
    gsize count = 0;
    const gchar** names = g_variant_get_strv(list, &count);
    for (gsize i = 0; i < count; ++i) {
        found.sources = found.sources || g_str_has_prefix(names[i], sourcesPrefix);
        found.books = found.books || g_str_has_prefix(names[i], booksPrefix);
    }
    g_free(names);
    g_variant_unref(list);
    g_variant_unref(reply);
}

// Services already running are enough; only when one is missing is the bus asked which it can start.
ContactsAuthorization currentStatus(GCancellable* cancellable)
{
    GDBusConnection* bus = connectToSessionBus(cancellable);
    if (bus == nullptr) {
        return ContactsAuthorization::restricted;
    }
    Services found;
    findServices(bus, "ListNames", found, cancellable);
    if (!found.sources || !found.books) {
        findServices(bus, "ListActivatableNames", found, cancellable);
    }
    g_object_unref(bus);
    return found.sources && found.books ? ContactsAuthorization::authorized : ContactsAuthorization::restricted;
}

// What one status check hands from the thread that asks the bus to the thread that waits for it.
// Both hold it; whichever lets go last frees it.
struct StatusCheck
{
    StatusCheck()
        : cancellable(g_cancellable_new())
    {
    }
    ~StatusCheck() { g_object_unref(cancellable); }
    StatusCheck(const StatusCheck&) = delete;
    StatusCheck& operator=(const StatusCheck&) = delete;

    GCancellable* const cancellable;
    std::mutex lock;
    std::condition_variable ended;
    std::optional<ContactsAuthorization> status;
};

// GDBus bounds its calls but not the connection: a bus daemon that is stopped, or too busy to
// answer, keeps the handshake waiting for ever. The bus is asked on a thread of its own, and one
// that has not answered within `timeout` is taken for no bus at all; cancelling then ends the
// handshake, and the thread with it.
ContactsAuthorization boundedStatus(std::chrono::milliseconds timeout)
{
    auto check = std::make_shared<StatusCheck>();
    startThread([check] {
        const ContactsAuthorization status = currentStatus(check->cancellable);
        const std::lock_guard guard(check->lock);
        check->status = status;
        check->ended.notify_one();
    });
    std::unique_lock lock(check->lock);
    if (!check->ended.wait_for(lock, timeout, [&] { return check->status.has_value(); })) {
        g_cancellable_cancel(check->cancellable);
        return ContactsAuthorization::restricted;
    }
    return *check->status;
}

// Every contact of one address book, or none when any step fails.
QList<AddressBookContact> readBook(ESource* source, GCancellable* cancellable)
{
    GError* error = nullptr;
    EClient* client = e_book_client_connect_sync(source, noConnectedWait, cancellable, &error);
    if (client == nullptr) {
        g_clear_error(&error);
        return {};
    }
    GSList* found = nullptr;
    QList<AddressBookContact> contacts;
    if (e_book_client_get_contacts_sync(E_BOOK_CLIENT(client), "", &found, cancellable, &error)) {
        for (GSList* item = found; item != nullptr; item = item->next) {
            contacts.append(contactFrom(E_CONTACT(item->data)));
        }
    }
    g_slist_free_full(found, g_object_unref);
    g_clear_error(&error);
    g_object_unref(client);
    return contacts;
}

void unrefSource(gpointer source)
{
    g_object_unref(source);
}

// The built-in address book first, as today's desktops all have one; then every other enabled
// one (online accounts, CardDAV, ...) in byte order of their ids, which do not change.
QList<ESource*> booksInOrder(ESourceRegistry* registry)
{
    QList<ESource*> books;
    ESource* builtIn = e_source_registry_ref_builtin_address_book(registry);
    if (builtIn != nullptr) {
        books.append(builtIn);
    }
    QList<ESource*> others;
    GList* enabled = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_ADDRESS_BOOK);
    for (GList* item = enabled; item != nullptr; item = item->next) {
        auto* source = static_cast<ESource*>(item->data);
        if (builtIn == nullptr || !e_source_equal(source, builtIn)) {
            others.append(static_cast<ESource*>(g_object_ref(source)));
        }
    }
    g_list_free_full(enabled, unrefSource);
    std::sort(others.begin(), others.end(),
        [](ESource* a, ESource* b) { return std::strcmp(e_source_get_uid(a), e_source_get_uid(b)) < 0; });
    return books + others;
}

// The registry is made without the cancellable: it ignores it while its service is silent, and
// where it does heed it, it is setting up the session bus connection that every EDS client of the
// process shares; GLib keeps that failure for all of them, so a cancelled read failed the next.
QList<AddressBookContact> readEveryBook(GCancellable* cancellable)
{
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    if (registry == nullptr) {
        g_clear_error(&error);
        return {};
    }
    QList<AddressBookContact> contacts;
    for (ESource* source : booksInOrder(registry)) {
        if (!g_cancellable_is_cancelled(cancellable)) {
            contacts.append(readBook(source, cancellable));
        }
        g_object_unref(source);
    }
    g_object_unref(registry);
    return contacts;
}

// What one read hands from the thread that talks to the service to the thread that asked for it.
// Both hold it; whichever lets go last frees it.
struct Delivery
{
    Delivery()
        : cancellable(g_cancellable_new())
    {
    }
    ~Delivery() { g_object_unref(cancellable); }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    GCancellable* const cancellable;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    QList<AddressBookContact> contacts;
};

// With a main context of its own as the thread's default, so that nothing EDS attaches to a
// context reaches the application's loop. What the service left queued there runs before the
// context goes.
QList<AddressBookContact> readInOwnContext(GCancellable* cancellable)
{
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    QList<AddressBookContact> contacts = readEveryBook(cancellable);
    while (g_main_context_pending(context)) {
        g_main_context_iteration(context, FALSE);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return contacts;
}

// Two source registries alive at once in one process can leave the later one without its sources
// (EDS 3.46). Readers take turns, and one whose caller stopped waiting meanwhile does not start.
std::mutex readersTurn;

// Runs on a thread of its own.
void readInto(Delivery& delivery)
{
    QList<AddressBookContact> contacts;
    {
        const std::lock_guard turn(readersTurn);
        if (!g_cancellable_is_cancelled(delivery.cancellable)) {
            contacts = readInOwnContext(delivery.cancellable);
        }
    }
    {
        const std::lock_guard guard(delivery.lock);
        delivery.contacts = std::move(contacts);
        delivery.done = true;
    }
    delivery.ended.notify_one();
}

}  // namespace

EdsAddressBook::EdsAddressBook(std::chrono::milliseconds readTimeout)
    : m_readTimeout(readTimeout)
{
}

ContactsAuthorization EdsAddressBook::status() const
{
    return boundedStatus(m_readTimeout);
}

// Not every step of EDS can be cancelled (a source registry whose service does not answer waits
// out its own 25-second D-Bus timeout), so the service is read on a thread of its own and this one
// only waits. When the wait ends first, the cancellable stops what can be stopped, and whatever
// the reading thread gets afterwards goes with the delivery, unread.
void EdsAddressBook::readContacts(const std::function<void(const AddressBookContact&)>& each) const
{
    auto delivery = std::make_shared<Delivery>();
    startThread([delivery] { readInto(*delivery); });
    std::unique_lock lock(delivery->lock);
    if (!delivery->ended.wait_for(lock, m_readTimeout, [&] { return delivery->done; })) {
        lock.unlock();
        g_cancellable_cancel(delivery->cancellable);
        return;
    }
    const QList<AddressBookContact> contacts = std::move(delivery->contacts);
    lock.unlock();
    for (const AddressBookContact& contact : contacts) {
        each(contact);
    }
}

void EdsAddressBook::requestAccess(std::function<void(bool granted)> answer) const
{
    startThread([answer = std::move(answer), timeout = m_readTimeout] {
        answer(boundedStatus(timeout) == ContactsAuthorization::authorized);
    });
}

}  // namespace quillo
