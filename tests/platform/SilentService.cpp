// Owns the bus names given on its command line and never answers a method call, as a service that
// hangs would. Prints "ready" once it owns every name, then "call <path> <member>" for each call it
// swallows, and exits when the bus goes away.
#include <gio/gio.h>

#include <cstdio>

namespace {

// Runs on the connection's worker thread, before a call could be dispatched, let alone answered.
GDBusMessage* swallowCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer)
{
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        return message;
    }
    std::printf("call %s %s\n", g_dbus_message_get_path(message), g_dbus_message_get_member(message));
    std::fflush(stdout);
    g_object_unref(message);
    return nullptr;
}

void quit(GDBusConnection*, gboolean, GError*, gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

bool own(GDBusConnection* bus, const gchar* name)
{
    GError* error = nullptr;
    GVariant* reply
        = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name, static_cast<guint32>(G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE)),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
        std::fprintf(stderr, "%s: %s\n", name, error->message);
        g_clear_error(&error);
        return false;
    }
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;  // the primary owner
}

}  // namespace

int main(int argc, char** argv)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "%s\n", error->message);
        g_clear_error(&error);
        return 1;
    }
    g_dbus_connection_add_filter(bus, swallowCalls, nullptr, nullptr);
    for (int i = 1; i < argc; ++i) {
        if (!own(bus, argv[i])) {
            return 1;
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    // The bus closing is announced on the main loop, which then ends.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_signal_connect(bus, "closed", G_CALLBACK(quit), loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_object_unref(bus);
    return 0;
}
