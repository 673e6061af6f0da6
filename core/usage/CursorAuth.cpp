#include "CursorAuth.h"

#include <array>
#include <cstdlib>
#include <memory>

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "ChromiumCrypto.h"
#include "L10n.h"
#include "QuillmetPaths.h"
#include "Text.h"
#include "Usage.h"
#include "UsageFetcher.h"
#include "UsageParser.h"

namespace quillmet {

namespace {

constexpr std::string_view macDatabaseFolder = "Library/Application Support";
constexpr std::string_view linuxDatabaseFolder = ".config";
constexpr std::string_view databaseRelativePath = "Cursor/User/globalStorage/state.vscdb";
constexpr const char* stateQuery = "SELECT value FROM ItemTable WHERE key = ?1 LIMIT 1";
constexpr int busyTimeoutMilliseconds = 1500;
constexpr std::array<std::string_view, 2> keychainAccounts = {"Cursor Key", "Cursor"};

// Wipes a secret held in a local when the scope ends, whatever the path out.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& secret) : secret_(secret) {}
    ~WipeOnExit() { ChromiumCrypto::wipe(secret_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& secret_;
};

struct DatabaseClose {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseClose>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// A file: URI whose path is percent-encoded, so that a home folder holding
// "?", "#", "%" or blanks still names the right file. The empty authority
// ("file://" + absolute path) keeps a path starting with "//" from being read
// as a host.
std::string fileURI(const std::filesystem::path& path, std::string_view parameters) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    const std::string raw = (absolute.empty() ? path : absolute).string();
    std::string uri = "file://";
    for (unsigned char c : raw) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0x0F];
        }
    }
    uri += '?';
    uri += parameters;
    return uri;
}

// The result of one opening: a final answer, or "try the next form".
struct Attempt {
    bool final = false;
    std::optional<std::string> value;
};

Attempt readWith(const std::string& uri, std::string_view key) {
    sqlite3* opened = nullptr;
    const int openStatus =
        sqlite3_open_v2(uri.c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // The handle may exist even when the opening failed; it is closed either way.
    Database database(opened);
    if (openStatus != SQLITE_OK || !database) return {};
    sqlite3_busy_timeout(database.get(), busyTimeoutMilliseconds);

    sqlite3_stmt* prepared = nullptr;
    const int prepareStatus = sqlite3_prepare_v2(database.get(), stateQuery, -1, &prepared, nullptr);
    // Declared after the connection, so it is finalised before the connection closes.
    Statement statement(prepared);
    if (prepareStatus != SQLITE_OK || !statement) return {};
    if (sqlite3_bind_text(statement.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        return {};

    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) return {true, std::nullopt};
    if (step != SQLITE_ROW) return {};

    const void* bytes = sqlite3_column_blob(statement.get(), 0);
    const int length = sqlite3_column_bytes(statement.get(), 0);
    if (length <= 0 || !bytes) return {true, std::nullopt};
    std::string raw(static_cast<const char*>(bytes), static_cast<size_t>(length));
    WipeOnExit wipeRaw(raw);
    return {true, CursorAuth::decodeText(raw)};
}

std::optional<std::string> utf16LittleEndianToUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (size_t i = 0; i < units; ++i) {
        UChar32 c = unit(i);
        if (U16_IS_LEAD(c)) {
            if (i + 1 >= units || !U16_IS_TRAIL(unit(i + 1))) return std::nullopt;
            c = U16_GET_SUPPLEMENTARY(c, unit(i + 1));
            ++i;
        } else if (U16_IS_TRAIL(c)) {
            return std::nullopt;
        }
        char buffer[4];
        int32_t length = 0;
        U8_APPEND_UNSAFE(buffer, length, c);
        out.append(buffer, static_cast<size_t>(length));
    }
    return out;
}

// Trims white space, line breaks and double quotes, in any mix, at both ends.
std::string trimmedOfQuotes(std::string text) {
    while (true) {
        std::string next = Text::trimmed(text);
        size_t start = 0;
        size_t end = next.size();
        while (start < end && next[start] == '"')
            ++start;
        while (end > start && next[end - 1] == '"')
            --end;
        next = next.substr(start, end - start);
        if (next == text) return next;
        text = std::move(next);
    }
}

bool hasJWTShape(std::string_view text) {
    return Text::startsWith(text, "eyJ") && Text::nonEmptyParts(text, '.').size() == 3;
}

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isUserIDScalar(UChar32 c) {
    if (c == '.' || c == '_' || c == '-') return true;
    const int32_t mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::string notSignedInText() {
    return tr("Cursor n'est pas connecté. Ouvre Cursor et connecte-toi, puis clique sur ↻.",
              "Cursor isn't signed in. Open Cursor, sign in, then click ↻.");
}

std::string keychainDeniedText() {
    return tr("Accès au trousseau « Cursor Safe Storage » refusé. Clique sur ↻ puis « Toujours autoriser ».",
              "Keychain access to \"Cursor Safe Storage\" was denied. Click ↻, then \"Always Allow\".");
}

// Why a Linux token stayed closed: the user's text and the cause in the log line.
struct LinuxFailure {
    std::string text;
    std::string cause;
};

// Without a store's answer (a "v10" value or an unknown version): the value
// itself does not open.
LinuxFailure linuxFailure(std::optional<SafeStorageLookup::Status> status) {
    using Status = SafeStorageLookup::Status;
    if (!status) {
        return {
            tr("La connexion chiffrée de Cursor ne s’ouvre pas. Ouvre Cursor, reconnecte-toi, puis clique "
               "sur ↻.",
               "Cursor's encrypted sign-in can't be opened. Open Cursor, sign in again, then click ↻."),
            "valeur illisible"};
    }
    switch (*status) {
    case Status::locked:
        return {
            tr("Ton trousseau est verrouillé\u00a0: le mot de passe «\u00a0Cursor Safe Storage\u00a0» ne "
               "peut pas être lu. Déverrouille-le (dans Mots de passe et clés, ou en rouvrant ta session), "
               "puis clique sur ↻.",
               "Your keyring is locked, so the \"Cursor Safe Storage\" password can't be read. Unlock it "
               "(in Passwords and Keys, or by logging in again), then click ↻."),
            "trousseau verrouillé"};
    case Status::unavailable:
        return {
            tr("Aucun trousseau ne répond dans cette session (Secret Service)\u00a0: la connexion chiffrée "
               "de Cursor ne peut pas être lue. Démarre le trousseau de ton bureau (GNOME Keyring, par "
               "exemple), puis clique sur ↻.",
               "No keyring answers in this session (Secret Service), so Cursor's encrypted sign-in can't be "
               "read. Start your desktop's keyring (GNOME Keyring, for example), then click ↻."),
            "aucun Secret Service"};
    case Status::notFound:
        return {
            tr("La connexion de Cursor est chiffrée, mais ton trousseau ne contient pas de mot de passe "
               "«\u00a0Cursor Safe Storage\u00a0». Ouvre Cursor et connecte-toi, puis clique sur ↻.",
               "Cursor's sign-in is encrypted, but your keyring holds no \"Cursor Safe Storage\" password. "
               "Open Cursor, sign in, then click ↻."),
            "mot de passe absent du trousseau"};
    case Status::found:
        break;
    }
    return {
        tr("La connexion de Cursor est chiffrée et le mot de passe «\u00a0Cursor Safe Storage\u00a0» de ton "
           "trousseau ne l’ouvre pas. Ouvre Cursor, reconnecte-toi, puis clique sur ↻.",
           "Cursor's sign-in is encrypted and the \"Cursor Safe Storage\" password in your keyring doesn't "
           "open it. Open Cursor, sign in again, then click ↻."),
        "mot de passe refusé"};
}

// The decrypted text when it is a JWT; anything else is wiped.
std::optional<std::string> jwtOrNothing(std::optional<std::string> plain) {
    if (!plain) return std::nullopt;
    if (!Text::isValidUTF8(*plain) || !hasJWTShape(*plain)) {
        ChromiumCrypto::wipe(*plain);
        return std::nullopt;
    }
    return plain;
}

// The Linux forms: "v10" opens with the scheme's fixed password, "v11" with
// the one the desktop's secret store keeps for the editor.
std::string linuxToken(const CursorAuth::Source& source, const std::string& encrypted) {
    using Status = SafeStorageLookup::Status;
    const auto version = ChromiumCrypto::version(encrypted);
    std::optional<Status> status;
    if (version == "v10") {
        if (auto token =
                jwtOrNothing(ChromiumCrypto::decryptLinux(encrypted, ChromiumCrypto::linuxV10Password)))
            return std::move(*token);
    } else if (version == "v11") {
        SafeStorageLookup lookup = source.safeStorage
                                       ? source.safeStorage->password(CursorAuth::safeStorageApplication)
                                       : SafeStorageLookup{Status::unavailable, {}};
        WipeOnExit wipePassword(lookup.password);
        status = lookup.status;
        if (lookup.status == Status::found) {
            if (auto token = jwtOrNothing(ChromiumCrypto::decryptLinux(encrypted, lookup.password)))
                return std::move(*token);
        }
    }
    LinuxFailure failure = linuxFailure(status);
    UsageLog::write("cursor: jeton chiffré, " + failure.cause + " (« Cursor Safe Storage »)");
    throw UsageError::notSignedIn(failure.text);
}

// One keychain account: the token it opens, or nothing.
std::optional<std::string> tokenWithAccount(const CursorAuth::Source& source, std::string_view account,
                                            const std::string& encrypted) {
    if (!source.security) return std::nullopt;
    const std::vector<std::string> arguments = {
        "find-generic-password", "-s", std::string(CursorAuth::keychainService), "-a",
        std::string(account),    "-w"};
    std::optional<std::string> output = source.security(arguments, CursorAuth::keychainTimeout);
    if (!output) return std::nullopt;
    WipeOnExit wipeOutput(*output);
    if (!Text::isValidUTF8(*output)) return std::nullopt;
    std::string password = Text::trimmed(*output);
    WipeOnExit wipePassword(password);
    if (password.empty()) return std::nullopt;

    return jwtOrNothing(ChromiumCrypto::decrypt(encrypted, password));
}

} // namespace

CursorAuth::Source CursorAuth::Source::currentUser() {
    Source source;
    source.database = databaseURL();
    if (thisPlatform == Platform::macOS) {
        source.security = [](const std::vector<std::string>& arguments, double timeout) {
            return UsageFetcher::runSecurity(arguments, timeout);
        };
    } else {
        source.safeStorage = SafeStorage::standard();
    }
    return source;
}

std::filesystem::path CursorAuth::databaseURL() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    return databaseURL(QuillmetPaths::homeFolder(), thisPlatform,
                       configHome ? std::optional<std::string>(configHome) : std::nullopt);
}

std::filesystem::path CursorAuth::databaseURL(const std::filesystem::path& home, Platform platform,
                                              const std::optional<std::string>& configHome) {
    const std::filesystem::path relative(std::string{databaseRelativePath});
    if (platform == Platform::macOS) return home / std::string(macDatabaseFolder) / relative;
    // XDG base directories: a relative value is to be ignored.
    if (configHome && std::filesystem::path(*configHome).is_absolute())
        return std::filesystem::path(*configHome) / relative;
    return home / std::string(linuxDatabaseFolder) / relative;
}

bool CursorAuth::isInstalled() {
    return isInstalledAt(databaseURL());
}

bool CursorAuth::isInstalledAt(const std::filesystem::path& database) {
    std::error_code ignored;
    return std::filesystem::exists(database, ignored);
}

std::optional<std::string> CursorAuth::readStateValue(std::string_view key) {
    return readStateValue(key, databaseURL());
}

std::optional<std::string> CursorAuth::readStateValue(std::string_view key,
                                                      const std::filesystem::path& database) {
    std::error_code ignored;
    if (!std::filesystem::exists(database, ignored)) return std::nullopt;
    for (std::string_view parameters : {std::string_view("mode=ro"), std::string_view("immutable=1")}) {
        Attempt attempt = readWith(fileURI(database, parameters), key);
        if (attempt.final) return std::move(attempt.value);
    }
    return std::nullopt;
}

std::optional<std::string> CursorAuth::decodeText(std::string_view bytes) {
    const bool utf16 = bytes.size() >= 4 && bytes.size() % 2 == 0 && bytes[1] == '\0';
    std::optional<std::string> text;
    if (utf16) {
        text = utf16LittleEndianToUTF8(bytes);
    } else if (Text::isValidUTF8(bytes)) {
        text = std::string(bytes);
    }
    if (!text) return std::nullopt;
    std::string result = trimmedOfQuotes(*text);
    ChromiumCrypto::wipe(*text);
    return result;
}

std::string CursorAuth::accessToken() {
    return accessToken(Source::currentUser());
}

std::string CursorAuth::accessToken(const Source& source) {
    std::optional<std::string> stored = readStateValue(tokenKey, source.database);
    if (!stored || stored->empty()) throw UsageError::notSignedIn(notSignedInText());
    if (!Text::startsWith(*stored, encryptedPrefix)) return std::move(*stored);

    WipeOnExit wipeStored(*stored);
    std::optional<std::string> encrypted =
        decodeBase64(std::string_view(*stored).substr(encryptedPrefix.size()));
    if (!encrypted) throw UsageError::unreadable();
    WipeOnExit wipeEncrypted(*encrypted);
    if (source.platform == Platform::linuxDesktop) return linuxToken(source, *encrypted);

    // A refusal, an unanswered prompt, a missing item or a wrong password all
    // move on to the next account.
    for (std::string_view account : keychainAccounts) {
        if (auto token = tokenWithAccount(source, account, *encrypted)) return std::move(*token);
    }
    UsageLog::write("cursor: jeton chiffré, accès au trousseau « Cursor Safe Storage » refusé ou impossible");
    throw UsageError::notSignedIn(keychainDeniedText());
}

std::optional<std::string> CursorAuth::decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    if (padding == 1 && text.size() >= 2 && text[text.size() - 2] == '=') return std::nullopt;

    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const size_t pads = last ? padding : 0;
        uint32_t group = 0;
        for (size_t j = 0; j < 4; ++j) {
            const unsigned char c = static_cast<unsigned char>(text[i + j]);
            int value = 0;
            if (j >= 4 - pads) {
                if (c != '=') return std::nullopt;
            } else {
                value = base64Value(c);
                if (value < 0) return std::nullopt;
            }
            group = (group << 6) | static_cast<uint32_t>(value);
        }
        out += static_cast<char>((group >> 16) & 0xFF);
        if (pads < 2) out += static_cast<char>((group >> 8) & 0xFF);
        if (pads < 1) out += static_cast<char>(group & 0xFF);
    }
    return out;
}

std::optional<nlohmann::json> CursorAuth::jwtPayload(std::string_view token) {
    const auto segments = Text::nonEmptyParts(token, '.');
    if (segments.size() < 2) return std::nullopt;
    std::string segment(segments[1]);
    for (char& c : segment) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    while (segment.size() % 4 != 0)
        segment += '=';
    const auto bytes = decodeBase64(segment);
    if (!bytes) return std::nullopt;
    auto payload = nlohmann::json::parse(*bytes, nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) return std::nullopt;
    return payload;
}

std::optional<CursorAuth::Date> CursorAuth::expiry(std::string_view token) {
    const auto payload = jwtPayload(token);
    if (!payload) return std::nullopt;
    const auto found = payload->find("exp");
    if (found == payload->end()) return std::nullopt;
    double seconds = 0;
    if (found->is_boolean())
        seconds = found->get<bool>() ? 1 : 0;
    else if (found->is_number())
        seconds = found->get<double>();
    else
        return std::nullopt;
    return UsageParser::unixSeconds(seconds);
}

std::optional<std::string> CursorAuth::userID(std::string_view token) {
    const auto payload = jwtPayload(token);
    if (!payload) return std::nullopt;
    const auto found = payload->find("sub");
    if (found == payload->end() || !found->is_string()) return std::nullopt;
    const std::string& sub = found->get_ref<const std::string&>();
    const auto parts = Text::nonEmptyParts(sub, '|');
    if (parts.empty()) return std::nullopt;
    const std::string_view part = parts.back();
    const auto length = static_cast<int32_t>(part.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(part.data(), i, length, c);
        if (c < 0 || !isUserIDScalar(c)) return std::nullopt;
    }
    return std::string(part);
}

std::optional<std::string> CursorAuth::cookieHeader(std::string_view token) {
    const auto id = userID(token);
    if (!id) return std::nullopt;
    // A line break or other control byte would end the header early.
    for (unsigned char c : token) {
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    }
    return std::string(cookieName) + "=" + *id + "%3A%3A" + std::string(token);
}

} // namespace quillmet
