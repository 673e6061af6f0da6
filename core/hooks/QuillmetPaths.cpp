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

std::string accountName(uid_t uid) {
    if (const passwd* entry = ::getpwuid(uid); entry && entry->pw_name && *entry->pw_name)
        return entry->pw_name;
    return std::to_string(uid);
}

// A support folder that cannot be used: the folder, the cause and what to
// do, in one language.
std::string folderFailure(const std::string& folder, const std::string& causeFR, const std::string& causeEN,
                          const std::string& remedyFR, const std::string& remedyEN) {
    return tr("Le dossier " + folder + " n’est pas accessible (" + causeFR + ") : " + remedyFR +
                  ", puis relancez Quillmet.",
              "The folder " + folder + " can't be used (" + causeEN + "): " + remedyEN +
                  ", then restart Quillmet.");
}

std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// The support folder's text for a failure with this errno.
std::string folderFailure(const std::string& folder, int error) {
    switch (error) {
    case ENOSPC:
        return folderFailure(folder, "plus de place sur le disque", "no space left on the disk",
                             "libérez de la place", "free some space");
    case EDQUOT:
        return folderFailure(folder, "quota de disque dépassé", "disk quota exceeded", "libérez de la place",
                             "free some space");
    case EROFS:
        return folderFailure(folder, "disque en lecture seule", "the disk is read-only",
                             "rendez ce disque inscriptible", "make that disk writable");
    case EACCES:
    case EPERM:
        return folderFailure(folder, "permission refusée", "permission denied",
                             "vérifiez les droits de votre dossier personnel et de " + folder,
                             "check the permissions of your home folder and of " + folder);
    case EEXIST:
        return folderFailure(folder, "un fichier porte son nom", "a file is in its place",
                             "déplacez ou renommez ce fichier", "move or rename that file");
    default: {
        // Already in the interface's language.
        const std::string cause = lowerFirst(systemErrorText(error));
        return folderFailure(folder, cause, cause, "corrigez ce problème", "fix this");
    }
    }
}

// Creates the support folder when missing and sets its mode. It must be a
// folder of this user's: another user could read the token and replace the
// relay in one of theirs.
void makeFolder(const std::filesystem::path& folder, const std::string& shown, mode_t mode) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT) throw Error(folderFailure(shown, errno));
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) throw Error(folderFailure(shown, error.value()));
        if (::stat(folder.c_str(), &info) != 0) throw Error(folderFailure(shown, errno));
    }
    if (!S_ISDIR(info.st_mode)) throw Error(folderFailure(shown, EEXIST));
    if (info.st_uid != ::geteuid()) {
        const std::string owner = accountName(info.st_uid);
        const std::string command = "sudo chown -R " + accountName(::geteuid()) + " " + shown;
        throw Error(folderFailure(shown, "appartient à " + owner, "owned by " + owner,
                                  "rendez-le à votre compte (" + command + ")",
                                  "give it back to your account (" + command + ")"));
    }
    if (::chmod(folder.c_str(), mode) != 0) throw Error(folderFailure(shown, errno));
}

void setMode(const std::filesystem::path& file, mode_t mode) {
    if (::chmod(file.c_str(), mode) != 0) throw SystemError(errno);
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
    // An empty HOME counts as unset; otherwise the root would become a relative path.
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
        // High half first: 0xA7 gives "a7", so 32 bytes fill the 64 reserved characters.
        token += digits[byte >> 4];
        token += digits[byte & 0x0F];
    }
    // Unlike a plain memset before the buffer is freed, this wipe is not optimised away.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return token;
}

// A file of the folder that cannot be written names the folder, like the
// folder's own failures.
std::string QuillmetPaths::prepare() const try {
    makeFolder(root, shown(root), 0700);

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
} catch (const SystemError& error) {
    throw Error(folderFailure(shown(root), error.code()));
}

std::string QuillmetPaths::shown(const std::filesystem::path& path) const {
    const std::filesystem::path home = root.parent_path();
    const std::filesystem::path relative = path.lexically_relative(home);
    if (home.empty() || home == home.root_path() || relative.empty() || *relative.begin() == "..")
        return path.string();
    return relative == "." ? "~" : "~/" + relative.string();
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
