#include "SecretServiceStandIn.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

extern char** environ;

namespace quillmet::test {

namespace {

// start picks the interfaces by position (0 service, 1 item, 2 session), so their order here must
// stay as it is. GDBus also checks incoming arguments against these signatures, which lets the
// handlers unpack them without checking types.
constexpr const char* introspection = R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/>
      <arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/>
      <arg name="result" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/>
      <arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg name="items" type="ao" direction="in"/>
      <arg name="session" type="o" direction="in"/>
      <arg name="secrets" type="a{o(oayays)}" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="GetSecret">
      <arg name="session" type="o" direction="in"/>
      <arg name="secret" type="(oayays)" direction="out"/>
    </method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="readwrite"/>
    <property name="Label" type="s" access="readwrite"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

constexpr const char* sessionPath = "/org/freedesktop/secrets/session/s1";
constexpr const char* genericSchema = "org.freedesktop.Secret.Generic";

// Paths count from 1: the item at index 0 ends in "/login/1". indexOf relies on the same mapping
// in reverse.
std::string itemPath(size_t index) {
    return "/org/freedesktop/secrets/collection/login/" + std::to_string(index + 1);
}

} // namespace

struct SecretServiceStandIn::State {
    std::vector<Item> items;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    mutable std::mutex mutex;
    std::vector<std::string> given;
    std::condition_variable thawed;
    bool frozen = false;

    static bool hidden(const Item& item) { return item.locked && item.hashedWhileLocked; }

    // What a search compares with.
    static std::map<std::string, std::string> searchable(const Item& item) {
        auto attributes = item.attributes;
        if (hidden(item)) attributes["xdg:schema"] = genericSchema;
        return attributes;
    }

    // What the item's Attributes property reads.
    static std::map<std::string, std::string> shown(const Item& item) {
        if (!hidden(item)) return item.attributes;
        std::map<std::string, std::string> attributes;
        for (const auto& [name, value] : item.attributes) {
            gchar* hash = g_compute_checksum_for_string(G_CHECKSUM_MD5, value.c_str(), -1);
            attributes["gkr:compat:hashed:" + name] = hash;
            g_free(hash);
        }
        attributes["xdg:schema"] = genericSchema;
        return attributes;
    }

    // Rebuilds each item's path and compares, so a path that fits no item gives nullopt.
    std::optional<size_t> indexOf(const char* path) const {
        for (size_t i = 0; i < items.size(); ++i)
            if (itemPath(i) == path) return i;
        return std::nullopt;
    }

    // Notes the item's path as given, then packs its secret. Callers check the lock state first,
    // so a locked item is never noted. The returned variant is floating, and the container it is
    // put into takes ownership.
    GVariant* secretOf(size_t index) {
        {
            std::lock_guard lock(mutex);
            given.push_back(itemPath(index));
        }
        const std::string& secret = items[index].secret;
        GVariant* parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1);
        // The bytes are passed with their length, so a secret may contain zero bytes, and no
        // terminator is added.
        GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), 1);
        return g_variant_new("(o@ay@ays)", sessionPath, parameters, value, "text/plain");
    }
};

namespace {

using State = SecretServiceStandIn::State;
using Item = SecretServiceStandIn::Item;

void serviceCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<State*>(data);
    const std::string name = method;
    if (name == "OpenSession") {
        const gchar* algorithm = nullptr;
        GVariant* input = nullptr;
        g_variant_get(parameters, "(&sv)", &algorithm, &input);
        g_variant_unref(input);
        if (std::string(algorithm) != "plain") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                       "only plain sessions here");
            return;
        }
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(vo)", g_variant_new_string(""), sessionPath));
    } else if (name == "SearchItems") {
        GVariantIter* iter = nullptr;
        g_variant_get(parameters, "(a{ss})", &iter);
        std::map<std::string, std::string> wanted;
        const gchar* key = nullptr;
        const gchar* value = nullptr;
        while (g_variant_iter_loop(iter, "{&s&s}", &key, &value))
            wanted[key] = value;
        g_variant_iter_free(iter);
        GVariantBuilder unlocked, locked;
        g_variant_builder_init(&unlocked, G_VARIANT_TYPE("ao"));
        g_variant_builder_init(&locked, G_VARIANT_TYPE("ao"));
        for (size_t i = 0; i < state->items.size(); ++i) {
            const auto attributes = State::searchable(state->items[i]);
            bool matches = true;
            for (const auto& [k, v] : wanted) {
                auto found = attributes.find(k);
                matches = matches && found != attributes.end() && found->second == v;
            }
            if (!matches) continue;
            g_variant_builder_add(state->items[i].locked ? &locked : &unlocked, "o", itemPath(i).c_str());
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(aoao)", &unlocked, &locked));
    } else if (name == "GetSecrets") {
        GVariantIter* iter = nullptr;
        const gchar* session = nullptr;
        g_variant_get(parameters, "(ao&o)", &iter, &session);
        GVariantBuilder secrets;
        g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{o(oayays)}"));
        const gchar* path = nullptr;
        while (g_variant_iter_loop(iter, "&o", &path)) {
            auto index = state->indexOf(path);
            if (!index || state->items[*index].locked) continue;
            g_variant_builder_add(&secrets, "{o@(oayays)}", path, state->secretOf(*index));
        }
        g_variant_iter_free(iter);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{o(oayays)})", &secrets));
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   method);
    }
}

GVariant* serviceProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                          GError** error, gpointer) {
    // The list of collections is empty; items are found through SearchItems alone.
    if (std::string(property) == "Collections") return g_variant_new_objv(nullptr, 0);
    // GDBus expects an error to be set whenever a property getter returns null.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", property);
    return nullptr;
}

// All items share this handler, and the object path tells which one is meant.
void itemCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method, GVariant*,
              GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<State*>(data);
    auto index = state->indexOf(path);
    if (std::string(method) != "GetSecret" || !index) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   method);
        return;
    }
    // Asking for a single locked item gives an error, unlike GetSecrets, which skips it.
    if (state->items[*index].locked) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.IsLocked",
                                                   "locked");
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@(oayays))", state->secretOf(*index)));
}

GVariant* itemProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* property,
                       GError** error, gpointer data) {
    auto* state = static_cast<State*>(data);
    auto index = state->indexOf(path);
    const std::string name = property;
    if (index) {
        const Item& item = state->items[*index];
        if (name == "Locked") return g_variant_new_boolean(item.locked);
        if (name == "Label") return g_variant_new_string(State::hidden(item) ? "" : item.label.c_str());
        if (name == "Created" || name == "Modified") return g_variant_new_uint64(1700000000);
        if (name == "Attributes") {
            GVariantBuilder attributes;
            g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
            for (const auto& [k, v] : State::shown(item))
                g_variant_builder_add(&attributes, "{ss}", k.c_str(), v.c_str());
            return g_variant_builder_end(&attributes);
        }
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", property);
    return nullptr;
}

void sessionCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer) {
    // A null value sends an empty reply. Nothing is torn down, so the session path works as
    // before.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The null after the getter is the place for a property setter; the session has no properties at
// all, so its getter is null too.
const GDBusInterfaceVTable serviceTable = {serviceCall, serviceProperty, nullptr, {}};
const GDBusInterfaceVTable itemTable = {itemCall, itemProperty, nullptr, {}};
const GDBusInterfaceVTable sessionTable = {sessionCall, nullptr, nullptr, {}};

} // namespace

// Only stores the items; no thread or connection exists until start.
SecretServiceStandIn::SecretServiceStandIn(std::vector<Item> items) : state_(std::make_unique<State>()) {
    state_->items = std::move(items);
}

// Returns once the service is reachable or has failed, so a test can send its first call right
// after true. Call it once per object: assigning to a thread that is still joinable would end the
// process.
bool SecretServiceStandIn::start(const std::string& address) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    State* state = state_.get();
    // A context of its own keeps the handlers on the new thread, so they run even while the test
    // blocks in a call to this service.
    state->context = g_main_context_new();
    state->loop = g_main_loop_new(state->context, FALSE);
    // ready is captured by reference, which holds because start waits for its value; state and
    // address are copied.
    thread_ = std::thread([state, address, &ready] {
        // Must come before the connection and the registrations, because GDBus delivers calls to
        // the context that is the thread's default when an object is registered.
        g_main_context_push_thread_default(state->context);
        GError* error = nullptr;
        state->connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        bool ok = state->connection != nullptr;
        if (error) g_error_free(error);
        if (ok) {
            state->node = g_dbus_node_info_new_for_xml(introspection, nullptr);
            g_dbus_connection_register_object(state->connection, "/org/freedesktop/secrets",
                                              state->node->interfaces[0], &serviceTable, state, nullptr,
                                              nullptr);
            for (size_t i = 0; i < state->items.size(); ++i)
                g_dbus_connection_register_object(state->connection, itemPath(i).c_str(),
                                                  state->node->interfaces[1], &itemTable, state, nullptr,
                                                  nullptr);
            g_dbus_connection_register_object(state->connection, sessionPath, state->node->interfaces[2],
                                              &sessionTable, state, nullptr, nullptr);
            // The name is requested after the objects are registered, so a client that sees the
            // name also finds the objects.
            GVariant* reply = g_dbus_connection_call_sync(
                state->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            // Stays 0 if the call fails, and that counts as not owning the name.
            guint32 answer = 0;
            if (reply) {
                g_variant_get(reply, "(u)", &answer);
                g_variant_unref(reply);
            }
            ok = answer == 1; // the primary owner
        }
        // Given before the loop starts; calls arriving in between wait in the context until it
        // runs.
        ready.set_value(ok);
        if (ok) g_main_loop_run(state->loop);
        g_main_context_pop_thread_default(state->context);
    });
    const bool ok = started.get();
    // On failure the thread skips the loop and ends by itself, so this join is short. The
    // destructor releases whatever was created.
    if (!ok && thread_.joinable()) thread_.join();
    return ok;
}

// Gives object paths, not secrets, in the order handed out; an item read twice appears twice.
std::vector<std::string> SecretServiceStandIn::secretsGiven() const {
    std::lock_guard lock(state_->mutex);
    return state_->given;
}

void SecretServiceStandIn::freeze() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->frozen) return;
        state_->frozen = true;
    }
    // The service's own thread waits inside its loop: every call queues unanswered.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* state = static_cast<State*>(data);
            std::unique_lock lock(state->mutex);
            state->thawed.wait(lock, [state] { return !state->frozen; });
            return G_SOURCE_REMOVE;
        },
        state_.get(), nullptr);
    g_source_attach(source, state_->context);
    g_source_unref(source);
}

void SecretServiceStandIn::thaw() {
    {
        std::lock_guard lock(state_->mutex);
        state_->frozen = false;
    }
    state_->thawed.notify_all();
}

SecretServiceStandIn::~SecretServiceStandIn() {
    if (state_->context) thaw();
    if (state_->loop) g_main_loop_quit(state_->loop);
    if (thread_.joinable()) thread_.join();
    if (state_->connection) {
        g_dbus_connection_close_sync(state_->connection, nullptr, nullptr);
        g_object_unref(state_->connection);
    }
    if (state_->node) g_dbus_node_info_unref(state_->node);
    if (state_->loop) g_main_loop_unref(state_->loop);
    if (state_->context) g_main_context_unref(state_->context);
}

} // namespace quillmet::test
