#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <sqlite3.h>

#include "CursorAuth.h"
#include "SafeStorageLibsecret.h"
#include "SecretServiceStandIn.h"
#include "TempDir.h"

using namespace quillmet;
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

} // namespace
