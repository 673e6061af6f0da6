#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <libsecret/secret.h>

#include <openssl/evp.h>
#include <sqlite3.h>

#include "CursorAuth.h"
#include "SafeStorageLibsecret.h"
#include "SecretServiceStandIn.h"
#include "TempDir.h"

using namespace quillmet;

namespace quillmet {
// Failures name the status rather than dumping the bytes.
void PrintTo(const SafeStorageLookup& lookup, std::ostream* out) {
    static const char* const names[] = {"found", "notFound", "locked", "unavailable"};
    *out << names[static_cast<int>(lookup.status)] << " \"" << lookup.password << "\"";
}
} // namespace quillmet
using quillmet::test::PrivateSessionBus;
using quillmet::test::SecretServiceStandIn;
using Status = SafeStorageLookup::Status;

namespace {

const std::string schema = "chrome_libsecret_os_crypt_password_v2";
const std::string item1 = "/org/freedesktop/secrets/collection/login/1";
const std::string item2 = "/org/freedesktop/secrets/collection/login/2";

SecretServiceStandIn::Item chromeItem() {
    return {
        "Chrome Safe Storage", {{"xdg:schema", schema}, {"application", "chrome"}}, "chrome-secret", false};
}

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
    }

    // Serves `items` on the private bus for the rest of the test.
    SecretServiceStandIn& serve(std::vector<SecretServiceStandIn::Item> items) {
        service = std::make_unique<SecretServiceStandIn>(std::move(items));
        EXPECT_TRUE(service->start(bus.address()));
        return *service;
    }

    PrivateSessionBus bus;
    std::unique_ptr<SecretServiceStandIn> service;
    LibsecretSafeStorage store;
};

TEST_F(SecretServiceTest, TheEditorsItemIsFoundByLabelAndNoOtherSecretIsRead) {
    auto& served = serve(
        {chromeItem(),
         {"Cursor Safe Storage", {{"xdg:schema", schema}, {"application", "Cursor"}}, "cursor pw\n", false}});
    EXPECT_EQ(store.password("Cursor"), (SafeStorageLookup{Status::found, "cursor pw\n"}));
    EXPECT_EQ(served.secretsGiven(), std::vector<std::string>{item2});
}

TEST_F(SecretServiceTest, OrByItsApplicationAttribute) {
    serve({chromeItem(), {"Some other label", {{"application", "cursor"}}, "by-attribute", false}});
    EXPECT_EQ(store.password("Cursor"), (SafeStorageLookup{Status::found, "by-attribute"}));
}

TEST_F(SecretServiceTest, ALockedItemIsReportedNeverUnlocked) {
    auto& served = serve({chromeItem(), {"Cursor Safe Storage", {{"xdg:schema", schema}}, "hidden", true}});
    EXPECT_EQ(store.password("Cursor"), (SafeStorageLookup{Status::locked, ""}));
    EXPECT_TRUE(served.secretsGiven().empty());
}

// What GNOME Keyring answers for a keyring that was never unlocked in this
// session (an automatic login, or a keyring password other than the login's).
TEST_F(SecretServiceTest, ALockedItemThatShowsNothingButItsApplicationIsReportedLocked) {
    SecretServiceStandIn::Item chrome = chromeItem();
    chrome.locked = chrome.hashedWhileLocked = true;
    auto& served = serve(
        {chrome,
         {"Cursor Safe Storage", {{"xdg:schema", schema}, {"application", "cursor"}}, "hidden", true, true}});
    EXPECT_EQ(store.password("Cursor"), (SafeStorageLookup{Status::locked, ""}));
    EXPECT_TRUE(served.secretsGiven().empty());

    // Another application's locked item alone is no sign of the editor's.
    serve({chrome});
    EXPECT_EQ(store.password("Cursor"), (SafeStorageLookup{Status::notFound, ""}));
}

// A keyring that has stopped (SIGSTOP, hung) answers nothing: the lookup
// gives up within its bound instead of D-Bus's 25 s per call.
TEST_F(SecretServiceTest, AKeyringThatNeverAnswersCountsAsNone) {
    auto& served =
        serve({{"Cursor Safe Storage", {{"xdg:schema", schema}, {"application", "cursor"}}, "pw", false}});
    served.freeze();
    const LibsecretSafeStorage bounded(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bounded.password("Cursor"), (SafeStorageLookup{Status::unavailable, ""}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    // Once it answers again, so does the lookup.
    served.thaw();
    EXPECT_EQ(bounded.password("Cursor"), (SafeStorageLookup{Status::found, "pw"}));
}

TEST_F(SecretServiceTest, NoSuchItem) {
    auto& served = serve({chromeItem()});
    EXPECT_EQ(store.password("Cursor"), (SafeStorageLookup{Status::notFound, ""}));
    EXPECT_TRUE(served.secretsGiven().empty());
}

TEST_F(SecretServiceTest, NoServiceOnTheBus) {
    EXPECT_EQ(store.password("Cursor"), (SafeStorageLookup{Status::unavailable, ""}));
}

// The whole road as the editor leaves it on Linux: a "v11" token in the state
// database under ~/.config, its password in the session's keyring.
TEST_F(SecretServiceTest, AV11TokenOpensWithThePasswordOfTheKeyring) {
    const std::string password = "aGVsbG8ga2V5cmluZw==";
    serve({chromeItem(),
           {"Cursor Safe Storage", {{"xdg:schema", schema}, {"application", "cursor"}}, password, false}});
    const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhdXRoMHx1MSJ9.c2ln";

    unsigned char key[16];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>("saltysalt"), 9, 1, 16, key),
              1);
    const std::string iv(16, ' ');
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key,
                       reinterpret_cast<const unsigned char*>(iv.data()));
    std::string cipher(token.size() + 16, '\0');
    int written = 0, last = 0;
    EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &written,
                      reinterpret_cast<const unsigned char*>(token.data()), static_cast<int>(token.size()));
    EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(cipher.data()) + written, &last);
    cipher.resize(static_cast<size_t>(written + last));
    const std::string encrypted = "v11" + cipher;
    std::string base64(4 * ((encrypted.size() + 2) / 3) + 1, '\0');
    base64.resize(static_cast<size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(base64.data()),
        reinterpret_cast<const unsigned char*>(encrypted.data()), static_cast<int>(encrypted.size()))));

    quillmet::test::TempDir home;
    const auto database = CursorAuth::databaseURL(home.path(), CursorAuth::Platform::linuxDesktop);
    std::filesystem::create_directories(database.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE ItemTable (key TEXT UNIQUE, value BLOB);"
        "INSERT INTO ItemTable VALUES ('cursorAuth/accessToken', 'cursor-safe-storage:v1:" +
        base64 + "');";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    const CursorAuth::Source source{database, CursorAuth::Platform::linuxDesktop, nullptr,
                                    std::make_shared<LibsecretSafeStorage>()};
    EXPECT_EQ(CursorAuth::accessToken(source), token);
}

// The real GNOME Keyring daemon, where it is installed: a login keyring
// written while unlocked, then served by a daemon started without its password.
class GnomeKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
        if (::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0) GTEST_SKIP() << "no gnome-keyring-daemon";
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    }
    void TearDown() override { stop(); }

    // The daemon on the private bus, its password given (unlocking the login
    // keyring, created when missing) or not; false when it never took the name.
    bool start(bool unlock) {
        std::vector<std::string> args{"gnome-keyring-daemon", "--foreground", "--components=secrets"};
        if (unlock) args.push_back("--unlock");
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables{"HOME=" + home.path().string(),
                                           "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                           "DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "PATH=/usr/bin:/bin"};
        std::vector<char*> env;
        for (auto& variable : variables)
            env.push_back(variable.data());
        env.push_back(nullptr);
        int input[2];
        if (::pipe(input) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawn(&daemon, "/usr/bin/gnome-keyring-daemon", &actions, nullptr,
                                          argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        if (unlock) {
            [[maybe_unused]] ssize_t written = ::write(input[1], "login password", 14);
        }
        ::close(input[1]);
        if (spawned != 0) {
            daemon = -1;
            return false;
        }
        for (int waited = 0; waited < 10000; waited += 50) {
            if (store.password("Cursor").status != Status::unavailable) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void stop() {
        if (daemon <= 0) return;
        ::kill(daemon, SIGCONT);
        ::kill(daemon, SIGTERM);
        ::waitpid(daemon, nullptr, 0);
        daemon = -1;
    }

    // Stores an item as the editor does, in the default (login) collection.
    static bool storeItem(const char* label, const char* application, const char* password) {
        static const SecretSchema chromium = {
            "chrome_libsecret_os_crypt_password_v2",
            SECRET_SCHEMA_DONT_MATCH_NAME,
            {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
            0,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr};
        GError* error = nullptr;
        SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                          SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (!service) {
            g_clear_error(&error);
            return false;
        }
        GHashTable* attributes = secret_attributes_build(&chromium, "application", application, nullptr);
        SecretValue* value = secret_value_new(password, -1, "text/plain");
        const bool stored = secret_service_store_sync(
            service, &chromium, attributes, SECRET_COLLECTION_DEFAULT, label, value, nullptr, &error);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
        g_object_unref(service);
        g_clear_error(&error);
        return stored;
    }

    PrivateSessionBus bus;
    quillmet::test::TempDir home, runtime;
    pid_t daemon = -1;
    LibsecretSafeStorage store;
};

TEST_F(GnomeKeyringTest, ALoginKeyringNeverUnlockedIsReportedLockedAndAStoppedDaemonAsNone) {
    ASSERT_TRUE(start(true));
    ASSERT_TRUE(storeItem("Chrome Safe Storage", "chrome", "chrome-secret"));
    ASSERT_TRUE(storeItem("Cursor Safe Storage", "cursor", "cursor-secret"));
    EXPECT_EQ(store.password("Cursor"), (SafeStorageLookup{Status::found, "cursor-secret"}));
    stop();

    ASSERT_TRUE(start(false));
    EXPECT_EQ(store.password("Cursor"), (SafeStorageLookup{Status::locked, ""}));

    ::kill(daemon, SIGSTOP);
    const LibsecretSafeStorage bounded(std::chrono::milliseconds(300));
    EXPECT_EQ(bounded.password("Cursor"), (SafeStorageLookup{Status::unavailable, ""}));
    ::kill(daemon, SIGCONT);
    EXPECT_EQ(store.password("Cursor"), (SafeStorageLookup{Status::locked, ""}));
}

} // namespace
