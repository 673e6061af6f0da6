#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <sqlite3.h>

#include "ChromiumCrypto.h"
#include "CursorAuth.h"
#include "L10n.h"
#include "SafeStorageMemory.h"
#include "TempDir.h"
#include "Usage.h"

using namespace quillmet;
using namespace std::string_literals;
using quillmet::test::TempDir;

namespace {

const std::string notSignedInText = "Cursor isn't signed in. Open Cursor, sign in, then click ↻.";
const std::string keychainText =
    "Keychain access to \"Cursor Safe Storage\" was denied. Click ↻, then \"Always Allow\".";

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string base64url(std::string_view bytes) {
    std::string out = base64(bytes);
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    for (char& c : out) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return out;
}

std::string jwt(const std::string& payloadJSON) {
    return base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(payloadJSON) + ".c2lnbmF0dXJl";
}

// Chromium's Safe Storage, written independently of the code under test:
// PBKDF2-HMAC-SHA1 over "saltysalt", AES-128-CBC with an IV of 16 blanks; macOS
// derives in 1003 rounds.
std::string encryptWith(const std::string& version, const std::string& plain, const std::string& password,
                        int iterations) {
    unsigned char key[16];
    const std::string salt = "saltysalt";
    EXPECT_EQ(PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.data()),
                                     static_cast<int>(salt.size()), iterations, 16, key),
              1);
    const std::string iv(16, ' ');
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key,
                       reinterpret_cast<const unsigned char*>(iv.data()));
    std::string out(plain.size() + 16, '\0');
    int written = 0;
    int last = 0;
    EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last);
    out.resize(static_cast<size_t>(written + last));
    return version + out;
}

std::string encryptV10(const std::string& plain, const std::string& password) {
    return encryptWith("v10", plain, password, 1003);
}

// The Linux forms: one round of key derivation; "v10" with the fixed password.
std::string encryptLinux(const std::string& version, const std::string& plain, const std::string& password) {
    return encryptWith(version, plain, password, 1);
}

std::string storedEncrypted(const std::string& plain, const std::string& password) {
    return std::string(CursorAuth::encryptedPrefix) + base64(encryptV10(plain, password));
}

std::string stored(const std::string& encrypted) {
    return std::string(CursorAuth::encryptedPrefix) + base64(encrypted);
}

struct SQLiteClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, SQLiteClose>;

Connection openWritable(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    return Connection(db);
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// The editor's state database under a home folder of its own, as the editor lays it out.
class StateDatabase {
public:
    explicit StateDatabase(const std::filesystem::path& home,
                           CursorAuth::Platform platform = CursorAuth::Platform::linuxDesktop)
        : path_(CursorAuth::databaseURL(home, platform)) {
        std::filesystem::create_directories(path_.parent_path());
        auto db = openWritable(path());
        exec(db.get(), "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB)");
    }

    const std::filesystem::path& path() const { return path_; }

    // Stores raw bytes, as a TEXT value or as a BLOB.
    void put(const std::string& key, const std::string& bytes, bool asBlob = false) {
        auto db = openWritable(path());
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.get(), "INSERT INTO ItemTable (key, value) VALUES (?1, ?2)", -1,
                                     &statement, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (asBlob)
            sqlite3_bind_blob(statement, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_text(statement, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }

    void putToken(const std::string& value) { put(std::string(CursorAuth::tokenKey), value); }

private:
    std::filesystem::path path_;
};

// A stand-in for the keychain tool: answers by account and records every call.
struct FakeKeychain {
    std::map<std::string, std::optional<std::string>> passwords; // by account
    std::vector<std::vector<std::string>> calls;
    std::vector<double> timeouts;

    CursorAuth::Source source(const std::filesystem::path& database) {
        return {database, CursorAuth::Platform::macOS,
                [this](const std::vector<std::string>& arguments, double timeout) {
                    calls.push_back(arguments);
                    timeouts.push_back(timeout);
                    const std::string& account = arguments.size() > 4 ? arguments[4] : "";
                    auto found = passwords.find(account);
                    return found == passwords.end() ? std::nullopt : found->second;
                },
                nullptr};
    }
};

// A source with no keychain and no secret store.
CursorAuth::Source noPasswords(const std::filesystem::path& database,
                               CursorAuth::Platform platform = CursorAuth::Platform::linuxDesktop) {
    return {database, platform, nullptr, nullptr};
}

// Sets or clears an environment variable for the life of the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        set(value);
    }
    ~ScopedVariable() { set(saved_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> saved_;
};

// Points HOME at a temporary folder for the usage log, restored afterwards.
class LogHome {
public:
    LogHome() {
        if (const char* home = std::getenv("HOME")) saved_ = home;
        std::filesystem::create_directories(dir_.path() / ".quillmet");
        ::setenv("HOME", dir_.path().c_str(), 1);
    }
    ~LogHome() {
        if (saved_)
            ::setenv("HOME", saved_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    std::string log() const { return quillmet::test::readFile(dir_.path() / ".quillmet" / "usage.log"); }

private:
    TempDir dir_;
    std::optional<std::string> saved_;
};

size_t lineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string errorText(const std::function<void()>& call) {
    try {
        call();
    } catch (const UsageError& error) {
        return error.errorDescription();
    }
    return "<no error>";
}

} // namespace

// MARK: - The state database

TEST(CursorAuthDatabase, MissingDatabaseAndMissingRowBothMeanNotSignedIn) {
    TempDir home;
    const auto database = CursorAuth::databaseURL(home.path(), CursorAuth::Platform::linuxDesktop);
    EXPECT_FALSE(CursorAuth::isInstalledAt(database));
    EXPECT_EQ(CursorAuth::readStateValue(CursorAuth::tokenKey, database), std::nullopt);
    EXPECT_EQ(errorText([&] { CursorAuth::accessToken(noPasswords(database)); }), notSignedInText);
    EXPECT_FALSE(std::filesystem::exists(database)) << "nothing is created";

    StateDatabase db(home.path());
    db.put("other/key", "value");
    EXPECT_TRUE(CursorAuth::isInstalledAt(db.path()));
    EXPECT_EQ(errorText([&] { CursorAuth::accessToken(noPasswords(db.path())); }), notSignedInText);

    db.putToken("");
    EXPECT_EQ(errorText([&] { CursorAuth::accessToken(noPasswords(db.path())); }), notSignedInText);
    db.putToken(" \"\n\" ");
    EXPECT_EQ(errorText([&] { CursorAuth::accessToken(noPasswords(db.path())); }), notSignedInText);
}

TEST(CursorAuthDatabase, PathFollowsTheEditorLayoutOfEachPlatform) {
    using Platform = CursorAuth::Platform;
    struct Case {
        Platform platform;
        std::optional<std::string> configHome;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Platform::macOS, std::nullopt,
         "/Users/ada/Library/Application Support/Cursor/User/globalStorage/state.vscdb"},
        {Platform::macOS, "/elsewhere",
         "/Users/ada/Library/Application Support/Cursor/User/globalStorage/state.vscdb"},
        {Platform::linuxDesktop, std::nullopt, "/Users/ada/.config/Cursor/User/globalStorage/state.vscdb"},
        {Platform::linuxDesktop, "/srv/conf", "/srv/conf/Cursor/User/globalStorage/state.vscdb"},
        // Relative or empty values are ignored, as the base directory rules say.
        {Platform::linuxDesktop, "conf", "/Users/ada/.config/Cursor/User/globalStorage/state.vscdb"},
        {Platform::linuxDesktop, "", "/Users/ada/.config/Cursor/User/globalStorage/state.vscdb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CursorAuth::databaseURL("/Users/ada", c.platform, c.configHome),
                  std::filesystem::path(c.expected))
            << c.configHome.value_or("-");
}

TEST(CursorAuthDatabase, CurrentUserIsInstalledFromTheConfigurationFolder) {
    if (CursorAuth::thisPlatform != CursorAuth::Platform::linuxDesktop) GTEST_SKIP() << "Linux layout";
    LogHome logHome;
    ScopedVariable noConfigHome("XDG_CONFIG_HOME", std::nullopt);
    const std::filesystem::path home = std::getenv("HOME");
    EXPECT_FALSE(CursorAuth::isInstalled());
    {
        StateDatabase db(home);
        EXPECT_EQ(db.path(), home / ".config/Cursor/User/globalStorage/state.vscdb");
        db.putToken("plain-token");
        EXPECT_TRUE(CursorAuth::isInstalled());
        EXPECT_EQ(CursorAuth::readStateValue(CursorAuth::tokenKey), "plain-token");
        EXPECT_EQ(CursorAuth::accessToken(), "plain-token");
    }
    TempDir config;
    ScopedVariable configHome("XDG_CONFIG_HOME", config.path().string());
    EXPECT_FALSE(CursorAuth::isInstalled()) << "~/.config is not looked at once XDG_CONFIG_HOME is set";
    quillmet::test::writeFile(config.path() / "Cursor/User/globalStorage/state.vscdb", "");
    EXPECT_TRUE(CursorAuth::isInstalled());
}

TEST(CursorAuthDatabase, HomeWithURICharactersStillReads) {
    for (const std::string folder : {"with space", "what?mode=rw", "hash#tag", "per%20cent", "%3F%"}) {
        TempDir root;
        const auto home = root.path() / folder;
        StateDatabase db(home);
        db.putToken("token-" + folder);
        EXPECT_EQ(CursorAuth::readStateValue(CursorAuth::tokenKey, db.path()), "token-" + folder) << folder;
    }
}

TEST(CursorAuthDatabase, KeyIsBoundNotSpliced) {
    TempDir home;
    StateDatabase db(home.path());
    db.put("a' OR '1'='1", "injected");
    db.put("plain", "value");
    EXPECT_EQ(CursorAuth::readStateValue("x' OR '1'='1", db.path()), std::nullopt);
    EXPECT_EQ(CursorAuth::readStateValue("a' OR '1'='1", db.path()), "injected");
}

TEST(CursorAuthDatabase, BlobAndTextValuesReadTheSame) {
    TempDir home;
    StateDatabase db(home.path());
    db.put("text", "\"abc\"");
    db.put("blob", "\"abc\"", true);
    db.put("blob16", "\"\0a\0b\0c\0\"\0"s, true);
    db.put("empty-blob", "", true);
    EXPECT_EQ(CursorAuth::readStateValue("text", db.path()), "abc");
    EXPECT_EQ(CursorAuth::readStateValue("blob", db.path()), "abc");
    EXPECT_EQ(CursorAuth::readStateValue("blob16", db.path()), "abc");
    EXPECT_EQ(CursorAuth::readStateValue("empty-blob", db.path()), std::nullopt);
}

TEST(CursorAuthDatabase, LockedDatabaseIsReadThroughTheImmutableForm) {
    TempDir home;
    StateDatabase db(home.path());
    db.putToken("locked-token");
    auto holder = openWritable(db.path());
    exec(holder.get(), "BEGIN EXCLUSIVE");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CursorAuth::readStateValue(CursorAuth::tokenKey, db.path()), "locked-token");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1400))
        << "the read-only form waits out its busy time-out first";
    EXPECT_LT(waited, std::chrono::seconds(10));
    exec(holder.get(), "ROLLBACK");
}

TEST(CursorAuthDatabase, NoRowInTheReadOnlyFormIsFinal) {
    // In WAL mode the row is deleted in the log but still present in the main
    // file, which is all the immutable form sees: a second try would find it.
    TempDir home;
    StateDatabase db(home.path());
    auto writer = openWritable(db.path());
    exec(writer.get(), "PRAGMA journal_mode=WAL");
    db.putToken("stale-token");
    exec(writer.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
    exec(writer.get(), "PRAGMA wal_autocheckpoint=0");
    exec(writer.get(), "DELETE FROM ItemTable WHERE key = 'cursorAuth/accessToken'");

    EXPECT_EQ(CursorAuth::readStateValue(CursorAuth::tokenKey, db.path()), std::nullopt);
}

TEST(CursorAuthDatabase, DamagedFileGivesNothing) {
    TempDir home;
    const auto database = CursorAuth::databaseURL(home.path(), CursorAuth::Platform::linuxDesktop);
    quillmet::test::writeFile(database, std::string(4096, 'x'));
    EXPECT_TRUE(CursorAuth::isInstalledAt(database));
    EXPECT_EQ(CursorAuth::readStateValue(CursorAuth::tokenKey, database), std::nullopt);
}

// MARK: - Text decoding

TEST(CursorAuthDecodeText, Cases) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"quoted UTF-8", "\"abc\"", "abc"},
        {"quoted UTF-16LE", "\"\0a\0b\0c\0\"\0"s, "abc"},
        {"UTF-16LE beyond the BMP", "a\0\x3D\xD8\x00\xDE"s, "a\xF0\x9F\x98\x80"},
        {"two bytes are always UTF-8", "a\0"s, "a\0"s},
        {"odd length is UTF-8", "ab\0"s, "ab\0"s},
        {"mixed quotes and blanks", " \"\n \"abc\" \t\"\r\n", "abc"},
        {"inner quotes kept", "\"a\"b\"", "a\"b"},
        {"no-break space trimmed", "\xC2\xA0xyz\xE2\x80\xA8", "xyz"},
        {"trims to nothing", "\"\" \n", ""},
        {"invalid UTF-8", "ab\xFF", std::nullopt},
        {"lone surrogate in UTF-16LE", "a\0\x00\xD8"s, std::nullopt},
        {"reversed surrogates", "a\0\x00\xDC\x3D\xD8"s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CursorAuth::decodeText(c.bytes), c.expected) << c.name;
}

// MARK: - Base64

TEST(CursorAuthBase64, StrictStandardForm) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"+/+/", "\xFB\xFF\xBF"},
        {"YQ", std::nullopt},       // padding required
        {"YWJj\n", std::nullopt},   // line break
        {"YW Jj", std::nullopt},    // blank
        {"YW\nJj", std::nullopt},   // line break inside
        {"YQ==YWJj", std::nullopt}, // padding in the middle
        {"Y===", std::nullopt},     // three pads
        {"YW=j", std::nullopt},     // pad before data
        {"-_-_", std::nullopt},     // Base64url alphabet
        {"====", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CursorAuth::decodeBase64(c.text), c.expected) << c.text;
}

// MARK: - Safe Storage decryption

TEST(ChromiumCryptoTests, DecryptsTheSchemeAndRefusesBadInput) {
    const std::string plain = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.sig";
    const std::string encrypted = encryptV10(plain, "storage password");
    EXPECT_EQ(ChromiumCrypto::decrypt(encrypted, "storage password"), plain);
    EXPECT_NE(ChromiumCrypto::decrypt(encrypted, "another password"), plain);

    const std::string block = encrypted.substr(3, 16);
    EXPECT_EQ(ChromiumCrypto::decrypt("v10", "storage password"), std::nullopt);
    EXPECT_EQ(ChromiumCrypto::decrypt("v11" + encrypted.substr(3), "storage password"), std::nullopt);
    EXPECT_EQ(ChromiumCrypto::decrypt("v10" + block + "x", "storage password"), std::nullopt) << "17 bytes";
    EXPECT_EQ(ChromiumCrypto::decrypt("", "storage password"), std::nullopt);

    // Padding exactly one block long.
    const std::string sixteen(16, 'q');
    EXPECT_EQ(ChromiumCrypto::decrypt(encryptV10(sixteen, "pw"), "pw"), sixteen);
}

TEST(ChromiumCryptoTests, LinuxFormsDeriveInOneRound) {
    const std::string plain = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.sig";
    EXPECT_EQ(ChromiumCrypto::decryptLinux(encryptLinux("v10", plain, "peanuts"), "peanuts"), plain);
    EXPECT_EQ(
        ChromiumCrypto::decryptLinux(encryptLinux("v11", plain, "from the keyring"), "from the keyring"),
        plain);
    EXPECT_NE(ChromiumCrypto::decryptLinux(encryptLinux("v11", plain, "from the keyring"), "peanuts"), plain);
    // The rounds keep the two platforms apart.
    EXPECT_NE(ChromiumCrypto::decryptLinux(encryptV10(plain, "pw"), "pw"), plain);
    EXPECT_NE(ChromiumCrypto::decrypt(encryptLinux("v10", plain, "pw"), "pw"), plain);
    EXPECT_EQ(ChromiumCrypto::decrypt(encryptLinux("v11", plain, "pw"), "pw"), std::nullopt)
        << "no v11 on macOS";
    EXPECT_EQ(ChromiumCrypto::decryptLinux(encryptLinux("v12", plain, "pw"), "pw"), std::nullopt);
    EXPECT_EQ(ChromiumCrypto::decryptLinux("v11", "pw"), std::nullopt);
    EXPECT_EQ(ChromiumCrypto::decryptLinux("v11" + std::string(17, 'x'), "pw"), std::nullopt);
    EXPECT_EQ(ChromiumCrypto::version("v11"), std::nullopt);
    EXPECT_EQ(ChromiumCrypto::version("v11x"), "v11");
}

TEST(ChromiumCryptoTests, WipeClearsTheWholeBuffer) {
    std::string secret = "a secret long enough to live on the heap";
    const char* data = secret.data();
    const size_t capacity = secret.capacity();
    ChromiumCrypto::wipe(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(secret.data(), data);
    EXPECT_EQ(std::string(data, capacity), std::string(capacity, '\0'));
}

// MARK: - The access token

TEST(CursorAuthAccessToken, PlainValueIsReturnedUnchanged) {
    TempDir home;
    StateDatabase db(home.path(), CursorAuth::Platform::macOS);
    db.putToken("\"not-a-jwt at all\"\n");
    FakeKeychain keychain;
    EXPECT_EQ(CursorAuth::accessToken(keychain.source(db.path())), "not-a-jwt at all");
    EXPECT_TRUE(keychain.calls.empty());
}

TEST(CursorAuthAccessToken, SecondAccountOpensTheTokenWhenTheFirstFails) {
    LogHome logHome;
    TempDir home;
    StateDatabase db(home.path(), CursorAuth::Platform::macOS);
    const std::string token = jwt(R"({"sub":"auth0|user_01","exp":4102444800})");
    db.putToken(storedEncrypted(token, "right password"));

    FakeKeychain keychain;
    keychain.passwords["Cursor Key"] = "wrong password\n";
    keychain.passwords["Cursor"] = "  right password\n";
    EXPECT_EQ(CursorAuth::accessToken(keychain.source(db.path())), token);

    const std::vector<std::vector<std::string>> expectedCalls = {
        {"find-generic-password", "-s", "Cursor Safe Storage", "-a", "Cursor Key", "-w"},
        {"find-generic-password", "-s", "Cursor Safe Storage", "-a", "Cursor", "-w"},
    };
    EXPECT_EQ(keychain.calls, expectedCalls);
    EXPECT_EQ(keychain.timeouts, (std::vector<double>{30, 30}));
    EXPECT_EQ(logHome.log(), "");
}

TEST(CursorAuthAccessToken, FirstAccountThatWorksEndsTheSearch) {
    TempDir home;
    StateDatabase db(home.path(), CursorAuth::Platform::macOS);
    const std::string token = jwt(R"({"sub":"x"})");
    db.putToken(storedEncrypted(token, "pw"));
    FakeKeychain keychain;
    keychain.passwords["Cursor Key"] = "pw";
    EXPECT_EQ(CursorAuth::accessToken(keychain.source(db.path())), token);
    EXPECT_EQ(keychain.calls.size(), 1u);
}

TEST(CursorAuthAccessToken, NoWorkingPasswordLogsOnceAndGivesTheKeychainText) {
    struct Case {
        std::string name;
        std::map<std::string, std::optional<std::string>> passwords;
    };
    const std::vector<Case> cases = {
        {"no item", {}},
        {"wrong passwords", {{"Cursor Key", "nope"}, {"Cursor", "also nope"}}},
        {"blank output", {{"Cursor Key", " \n"}, {"Cursor", ""}}},
        {"invalid UTF-8 output", {{"Cursor Key", "pw\xFF"}, {"Cursor", std::nullopt}}},
    };
    for (const auto& c : cases) {
        LogHome logHome;
        TempDir home;
        StateDatabase db(home.path(), CursorAuth::Platform::macOS);
        db.putToken(storedEncrypted(jwt(R"({"sub":"x"})"), "pw"));
        FakeKeychain keychain;
        keychain.passwords = c.passwords;
        EXPECT_EQ(errorText([&] { CursorAuth::accessToken(keychain.source(db.path())); }), keychainText)
            << c.name;
        EXPECT_EQ(keychain.calls.size(), 2u) << c.name;
        const std::string log = logHome.log();
        EXPECT_EQ(lineCount(log), 1u) << c.name;
        EXPECT_NE(
            log.find(
                " cursor: jeton chiffré, accès au trousseau « Cursor Safe Storage » refusé ou impossible\n"),
            std::string::npos)
            << c.name;
        EXPECT_EQ(log.find("pw"), std::string::npos) << "no password in the log";
    }
}

TEST(CursorAuthAccessToken, NoKeychainToolMeansTheKeychainText) {
    LogHome logHome;
    TempDir home;
    StateDatabase db(home.path(), CursorAuth::Platform::macOS);
    db.putToken(storedEncrypted(jwt(R"({"sub":"x"})"), "pw"));
    EXPECT_EQ(
        errorText([&] { CursorAuth::accessToken(noPasswords(db.path(), CursorAuth::Platform::macOS)); }),
        keychainText);
}

TEST(CursorAuthAccessToken, EncryptedFormThatIsNotStrictBase64IsUnreadable) {
    TempDir home;
    StateDatabase db(home.path(), CursorAuth::Platform::macOS);
    const std::string encoded = base64(encryptV10(jwt(R"({"sub":"x"})"), "pw"));
    db.putToken(std::string(CursorAuth::encryptedPrefix) + encoded.substr(0, 8) + "\n" + encoded.substr(8));
    FakeKeychain keychain;
    keychain.passwords["Cursor Key"] = "pw";
    try {
        CursorAuth::accessToken(keychain.source(db.path()));
        FAIL() << "no error";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.kind(), UsageError::Kind::unreadable);
    }
    EXPECT_TRUE(keychain.calls.empty());
}

TEST(CursorAuthAccessToken, DecryptedTextMustHaveTheShapeOfAJWT) {
    struct Case {
        std::string plain;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"eyJhbGc.eyJzdWIi.c2ln", true},          {"eyJhbGc..eyJzdWIi.c2ln", true}, // empty segment dropped
        {"eyJhbGc.eyJzdWIi.c2ln.ZXh0cmE", false}, {"eyJhbGc.eyJzdWIi", false},
        {"abcdefg.eyJzdWIi.c2ln", false},
    };
    for (const auto& c : cases) {
        LogHome logHome;
        TempDir home;
        StateDatabase db(home.path(), CursorAuth::Platform::macOS);
        db.putToken(storedEncrypted(c.plain, "pw"));
        FakeKeychain keychain;
        keychain.passwords["Cursor Key"] = "pw";
        keychain.passwords["Cursor"] = "pw";
        if (c.accepted) {
            EXPECT_EQ(CursorAuth::accessToken(keychain.source(db.path())), c.plain);
            EXPECT_EQ(keychain.calls.size(), 1u);
        } else {
            EXPECT_EQ(errorText([&] { CursorAuth::accessToken(keychain.source(db.path())); }), keychainText)
                << c.plain;
            EXPECT_EQ(keychain.calls.size(), 2u) << c.plain;
        }
    }
}

TEST(CursorAuthAccessToken, TextsFollowTheLanguage) {
    L10n::setEnglishForTesting(false);
    TempDir home;
    EXPECT_EQ(errorText([&] {
                  CursorAuth::accessToken(
                      noPasswords(CursorAuth::databaseURL(home.path(), CursorAuth::Platform::macOS),
                                  CursorAuth::Platform::macOS));
              }),
              "Cursor n'est pas connecté. Ouvre Cursor et connecte-toi, puis clique sur ↻.");
    {
        LogHome logHome;
        StateDatabase db(home.path(), CursorAuth::Platform::macOS);
        db.putToken(storedEncrypted(jwt("{}"), "pw"));
        EXPECT_EQ(
            errorText([&] { CursorAuth::accessToken(noPasswords(db.path(), CursorAuth::Platform::macOS)); }),
            "Accès au trousseau « Cursor Safe Storage » refusé. Clique sur ↻ puis « Toujours autoriser ».");
    }
    L10n::setEnglishForTesting(true);
}

// MARK: - The access token on Linux

namespace {

using Status = SafeStorageLookup::Status;

const std::string linuxLockedText =
    "Your keyring is locked, so the \"Cursor Safe Storage\" password can't be "
    "read. Unlock it (in Passwords and Keys, or by logging in again), then click ↻.";
const std::string linuxNoServiceText =
    "No keyring answers in this session (Secret Service), so Cursor's encrypted sign-in can't be read. Start "
    "your desktop's keyring (GNOME Keyring, for example), then click ↻.";
const std::string linuxNotFoundText =
    "Cursor's sign-in is encrypted, but your keyring holds no \"Cursor Safe "
    "Storage\" password. Open Cursor, sign in, then click ↻.";
const std::string linuxWrongPasswordText =
    "Cursor's sign-in is encrypted and the \"Cursor Safe Storage\" "
    "password in your keyring doesn't open it. Open Cursor, sign in again, "
    "then click ↻.";
const std::string linuxUnopenedText =
    "Cursor's encrypted sign-in can't be opened. Open Cursor, sign in again, then click ↻.";

CursorAuth::Source linuxSource(const StateDatabase& db, std::shared_ptr<const SafeStorage> store) {
    return {db.path(), CursorAuth::Platform::linuxDesktop, nullptr, std::move(store)};
}

} // namespace

TEST(CursorAuthLinux, PlainV10AndV11TokensOpen) {
    LogHome logHome;
    TempDir home;
    StateDatabase db(home.path());
    const std::string token = jwt(R"({"sub":"auth0|user_01","exp":4102444800})");
    auto store = std::make_shared<MemorySafeStorage>(SafeStorageLookup{Status::found, "k3yr1ng-pw"});

    db.putToken(token);
    EXPECT_EQ(CursorAuth::accessToken(linuxSource(db, store)), token);
    db.putToken(stored(encryptLinux("v10", token, "peanuts")));
    EXPECT_EQ(CursorAuth::accessToken(linuxSource(db, store)), token);
    EXPECT_TRUE(store->asked().empty()) << "the fixed form needs no secret store";
    db.putToken(stored(encryptLinux("v11", token, "k3yr1ng-pw")));
    EXPECT_EQ(CursorAuth::accessToken(linuxSource(db, store)), token);
    EXPECT_EQ(store->asked(), (std::vector<std::string>{"Cursor"}));
    EXPECT_EQ(logHome.log(), "");
}

TEST(CursorAuthLinux, EachFailureHasItsTextAndOneLogLine) {
    const std::string token = jwt(R"({"sub":"x"})");
    struct Case {
        std::string name;
        std::string stored;
        std::shared_ptr<const SafeStorage> store;
        std::string text;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"wrong password", stored(encryptLinux("v11", token, "pw")),
         std::make_shared<MemorySafeStorage>(SafeStorageLookup{Status::found, "another"}),
         linuxWrongPasswordText, "mot de passe refusé"},
        {"locked collection", stored(encryptLinux("v11", token, "pw")),
         std::make_shared<MemorySafeStorage>(SafeStorageLookup{Status::locked, ""}), linuxLockedText,
         "trousseau verrouillé"},
        {"no Secret Service", stored(encryptLinux("v11", token, "pw")),
         std::make_shared<MemorySafeStorage>(SafeStorageLookup{Status::unavailable, ""}), linuxNoServiceText,
         "aucun Secret Service"},
        {"no store at all", stored(encryptLinux("v11", token, "pw")), nullptr, linuxNoServiceText,
         "aucun Secret Service"},
        {"no item", stored(encryptLinux("v11", token, "pw")),
         std::make_shared<MemorySafeStorage>(SafeStorageLookup{Status::notFound, ""}), linuxNotFoundText,
         "mot de passe absent du trousseau"},
        {"v10 that does not open", stored(encryptLinux("v10", token, "not peanuts")), nullptr,
         linuxUnopenedText, "valeur illisible"},
        {"macOS form", storedEncrypted(token, "peanuts"), nullptr, linuxUnopenedText, "valeur illisible"},
        {"unknown version", stored(encryptLinux("v12", token, "peanuts")), nullptr, linuxUnopenedText,
         "valeur illisible"},
        {"decrypts to no JWT", stored(encryptLinux("v11", "eyJonly.two", "pw")),
         std::make_shared<MemorySafeStorage>(SafeStorageLookup{Status::found, "pw"}), linuxWrongPasswordText,
         "mot de passe refusé"},
    };
    for (const auto& c : cases) {
        LogHome logHome;
        TempDir home;
        StateDatabase db(home.path());
        db.putToken(c.stored);
        EXPECT_EQ(errorText([&] { CursorAuth::accessToken(linuxSource(db, c.store)); }), c.text) << c.name;
        EXPECT_EQ(
            logHome.log().substr(std::min<size_t>(logHome.log().find(" cursor:"), logHome.log().size())),
            " cursor: jeton chiffré, " + c.logged + " (« Cursor Safe Storage »)\n")
            << c.name;
        EXPECT_EQ(logHome.log().find("pw"), std::string::npos) << "no password in the log";
    }
}

TEST(CursorAuthLinux, FrenchTexts) {
    L10n::setEnglishForTesting(false);
    LogHome logHome;
    TempDir home;
    StateDatabase db(home.path());
    db.putToken(stored(encryptLinux("v11", jwt("{}"), "pw")));
    auto locked = std::make_shared<MemorySafeStorage>(SafeStorageLookup{Status::locked, ""});
    EXPECT_EQ(
        errorText([&] { CursorAuth::accessToken(linuxSource(db, locked)); }),
        "Ton trousseau est verrouillé\u00a0: le mot de passe «\u00a0Cursor Safe Storage\u00a0» ne peut pas "
        "être lu. Déverrouille-le (dans Mots de passe et clés, ou en rouvrant ta session), puis clique sur "
        "↻.");
    EXPECT_EQ(
        errorText([&] { CursorAuth::accessToken(linuxSource(db, nullptr)); }),
        "Aucun trousseau ne répond dans cette session (Secret Service)\u00a0: la connexion chiffrée de "
        "Cursor "
        "ne peut pas être lue. Démarre le trousseau de ton bureau (GNOME Keyring, par exemple), puis clique "
        "sur ↻.");
    L10n::setEnglishForTesting(true);
}

// MARK: - JWT helpers

TEST(CursorAuthJWT, PayloadNeedsPaddingRestoredAndAnObject) {
    // Payload lengths that need two, one and no "=" once Base64url is undone.
    for (const std::string payload : {R"({"a":1})", R"({"ab":1})", R"({"abc":1})"}) {
        const auto decoded = CursorAuth::jwtPayload(jwt(payload));
        ASSERT_TRUE(decoded.has_value()) << payload;
        EXPECT_EQ(*decoded, nlohmann::json::parse(payload));
    }
    EXPECT_EQ(CursorAuth::jwtPayload("eyJ." + base64url("[1,2]") + ".sig"), std::nullopt);
    EXPECT_EQ(CursorAuth::jwtPayload(base64url(R"({"a":1})")), std::nullopt) << "one segment";
    EXPECT_EQ(CursorAuth::jwtPayload("h." + base64url("not json") + ".s"), std::nullopt);
    EXPECT_EQ(CursorAuth::jwtPayload("h.a.s"), std::nullopt) << "a single Base64 digit never decodes";
    EXPECT_EQ(CursorAuth::jwtPayload("h.." + base64url(R"({"x":1})") + ".s"),
              nlohmann::json::parse(R"({"x":1})"))
        << "empty segments are dropped";
    // "-" and "_" stand for "+" and "/": {"?>":"~~~"} encodes with both.
    EXPECT_EQ(CursorAuth::jwtPayload(jwt(R"({"?>":"~~~"})")), nlohmann::json::parse(R"({"?>":"~~~"})"));
}

TEST(CursorAuthJWT, Expiry) {
    using namespace std::chrono;
    const auto at = [](double seconds) {
        return CursorAuth::Date(duration_cast<system_clock::duration>(duration<double>(seconds)));
    };
    EXPECT_EQ(CursorAuth::expiry(jwt(R"({"exp":1700000000})")), at(1700000000));
    EXPECT_EQ(CursorAuth::expiry(jwt(R"({"exp":1700000000.25})")), at(1700000000.25));
    EXPECT_EQ(CursorAuth::expiry(jwt(R"({"exp":true})")), at(1));
    EXPECT_EQ(CursorAuth::expiry(jwt(R"({"exp":"1700000000"})")), std::nullopt);
    EXPECT_EQ(CursorAuth::expiry(jwt(R"({"exp":null})")), std::nullopt);
    EXPECT_EQ(CursorAuth::expiry(jwt(R"({"sub":"x"})")), std::nullopt);
    EXPECT_EQ(CursorAuth::expiry("not a jwt"), std::nullopt);
    EXPECT_GT(CursorAuth::expiry(jwt(R"({"exp":1e300})")), at(4102444800)) << "held to the clock's range";
}

TEST(CursorAuthJWT, UserIDAndCookie) {
    struct Case {
        std::string payload;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases = {
        {R"({"sub":"auth0|user_01ABC"})", "user_01ABC"},
        {R"({"sub":"google-oauth2|123|"})", "123"},
        {R"({"sub":"user.name-1"})", "user.name-1"},
        {R"({"sub":"auth0|Zoë_٣"})", "Zoë_٣"},
        {R"({"sub":"auth0|a@b"})", std::nullopt},
        {R"({"sub":"auth0|a b"})", std::nullopt},
        {R"({"sub":"auth0|a%3A"})", std::nullopt},
        {R"({"sub":"|||"})", std::nullopt},
        {R"({"sub":""})", std::nullopt},
        {R"({"sub":42})", std::nullopt},
        {R"({"exp":1})", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string token = jwt(c.payload);
        EXPECT_EQ(CursorAuth::userID(token), c.id) << c.payload;
        const auto cookie = CursorAuth::cookieHeader(token);
        EXPECT_EQ(cookie.has_value(), c.id.has_value()) << c.payload;
        if (c.id) {
            EXPECT_EQ(*cookie, "WorkosCursorSessionToken=" + *c.id + "%3A%3A" + token);
        }
    }
    EXPECT_EQ(CursorAuth::userID("plain-token"), std::nullopt);
    EXPECT_EQ(CursorAuth::cookieHeader("plain-token"), std::nullopt);
}

TEST(CursorAuthJWT, CookieRefusesATokenThatWouldBreakTheHeader) {
    const std::string token = jwt(R"({"sub":"auth0|u1"})");
    ASSERT_TRUE(CursorAuth::cookieHeader(token).has_value());
    EXPECT_EQ(CursorAuth::cookieHeader(token + "\r\nX-Injected: 1"), std::nullopt);
    EXPECT_EQ(CursorAuth::cookieHeader("a\n." + token.substr(token.find('.') + 1)), std::nullopt);
}
