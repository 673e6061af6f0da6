#include "QuillmetPaths.h"

#include "AtomicFile.h"
#include "Error.h"
#include "HookScript.h"
#include "L10n.h"
#include "ProcessIdentity.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillmet {
namespace {

void makeFolder(const std::filesystem::path& folder, mode_t mode) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw Error(error.message());
    if (::chmod(folder.c_str(), mode) != 0) throw Error(systemErrorText(errno));
}

void setMode(const std::filesystem::path& file, mode_t mode) {
    if (::chmod(file.c_str(), mode) != 0) throw Error(systemErrorText(errno));
}

// More than any token file this program writes, with room for blanks around it.
constexpr size_t tokenReadLimit = 4096;

bool isTokenForm(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

std::filesystem::path QuillmetPaths::homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return std::filesystem::temp_directory_path();
}

QuillmetPaths QuillmetPaths::forCurrentUser() {
    return QuillmetPaths(homeFolder());
}

std::string QuillmetPaths::randomToken() {
    std::vector<unsigned char> bytes(32);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw Error(tr("Le générateur aléatoire du système a échoué : aucun jeton n'a été créé.",
                       "The system's random generator failed: no token was made."));
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    token.reserve(64);
    for (unsigned char byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 0x0F];
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return token;
}

std::string QuillmetPaths::prepare() const {
    makeFolder(root, 0700);

    std::string token;
    bool rewrite = true;
    int readError = 0;
    if (auto stored = AtomicFile::read(tokenFile(), readError, tokenReadLimit)) {
        // Reused only in the form this program writes: a longer text or other
        // characters could never match as the relay sends it (a token longer
        // than a request head is refused before it is even compared).
        if (std::string trimmed = Text::trimmed(*stored); isTokenForm(trimmed)) {
            token = std::move(trimmed);
            // The relay takes the file's first line for the token: anything else
            // there (a blank line first, blanks around it) would keep it silent.
            rewrite = *stored != token && *stored != token + "\n";
        }
    }
    if (token.empty()) token = randomToken();
    if (rewrite) AtomicFile::write(tokenFile(), token, 0600);
    setMode(tokenFile(), 0600);
    // The relay hands this file to curl, so the token never shows in its arguments.
    AtomicFile::write(tokenHeaderFile(), "X-Quillmet-Token: " + token + "\n", 0600);

    AtomicFile::write(hookScript(), HookScript::contents(), 0755);
    setMode(hookScript(), 0755);
    return token;
}

void QuillmetPaths::publishPort(uint16_t port) const {
    try {
        AtomicFile::write(portFile(), std::to_string(port) + "\n" + ProcessIdentity::self().text());
    } catch (const Error& failure) {
        const std::string file = portFile().string();
        throw Error(tr("Le fichier " + file + " n'a pas pu être écrit : " + failure.what(),
                       "Couldn't write " + file + ": " + failure.what()));
    }
}

} // namespace quillmet
