#include "HookInstaller.h"

#include "AtomicFile.h"
#include "HookEvent.h"
#include "L10n.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmet {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The first variable names the settings file itself, the second a folder in which the constructor
// looks for hooks.json.
constexpr const char* claudeSettingsVariable = "QUILLMET_CLAUDE_SETTINGS";
constexpr const char* codexHomeVariable = "CODEX_HOME";

[[noreturn]] void failWithErrno() {
    throw SystemError(errno);
}

std::string fileNameOf(const fs::path& path) {
    return path.filename().string();
}

// What a failing step was writing, as its texts name it: the settings file by
// its name, the backups folder by its place.
struct WritePlace {
    std::string writtenFR, writtenEN; // after "Couldn't write"
    std::string diskFR, diskEN;       // after "the disk holding"
};

WritePlace settingsPlace(const fs::path& settings) {
    const std::string name = fileNameOf(settings);
    return {name, name, name, name};
}

WritePlace backupsPlace(const std::string& folder) {
    return {"dans le dossier des sauvegardes " + folder, "to the backups folder " + folder,
            "le dossier des sauvegardes " + folder, "the backups folder " + folder};
}

// Runs one step of a write; a failure names what it was writing, in the
// interface's language, and a full disk says so.
template <typename Step> void writingStep(const WritePlace& place, Step step) {
    auto failure = [&](const std::string& cause) {
        return Error(tr("Impossible d'écrire " + place.writtenFR + " : " + cause + ". Rien n'a été modifié.",
                        "Couldn't write " + place.writtenEN + ": " + cause + ". Nothing was changed."));
    };
    try {
        step();
    } catch (const SystemError& error) {
        if (error.code() == ENOSPC)
            throw Error(
                tr("Plus de place sur le disque qui contient " + place.diskFR + ". Rien n'a été modifié.",
                   "No space left on the disk holding " + place.diskEN + ". Nothing was changed."));
        throw failure(error.what());
    } catch (const Error& error) {
        throw failure(error.what());
    }
}

// The whole file, or nothing when there is no file. Never blocks, and never
// holds more than the size bound: anything but a regular file or a folder in
// its place, and a larger file, is refused with a text naming the file.
std::optional<std::string> readIfPresent(const fs::path& path) {
    int error = 0;
    auto bytes = AtomicFile::read(path, error, HookInstaller::maxSettingsSize);
    if (bytes) return bytes;
    // A parent that is not a folder: there is no such file either.
    if (error == ENOENT || error == ENOTDIR) return std::nullopt;
    const std::string name = fileNameOf(path);
    if (error == AtomicFile::tooLarge) {
        const std::string size = std::to_string(HookInstaller::maxSettingsSize >> 20);
        throw Error(tr(name + " est trop volumineux (plus de " + size + " Mo). Rien n'a été modifié.",
                       name + " is too large (over " + size + " MB). Nothing was changed."));
    }
    std::error_code ignored;
    if (error == AtomicFile::notRegular && !fs::is_directory(path, ignored))
        throw Error(tr(name + " n'est pas un fichier ordinaire. Rien n'a été modifié.",
                       name + " is not a regular file. Nothing was changed."));
    throw Error(tr("Impossible de lire " + name + " : ", "Couldn't read " + name + ": ") +
                systemErrorText(error == AtomicFile::notRegular ? EISDIR : error) +
                tr(". Rien n'a été modifié.", ". Nothing was changed."));
}

// Line and column (from 1) of a byte offset, for an error the user can find.
std::pair<size_t, size_t> lineAndColumn(std::string_view bytes, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < std::min(offset, bytes.size()); ++i) {
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The first number of the document that a rewrite would change: an integer
// no 64-bit integer holds (the parser keeps it as a floating-point number),
// or a number too small for a double that the parser reads as zero. A number
// too large for a double is already a parse error.
class NumberThatWouldChange : public json::json_sax_t {
public:
    std::optional<std::string> found;

    bool number_float(number_float_t value, const string_t& text) override {
        const bool integer = text.find_first_of(".eE") == std::string::npos;
        const std::string mantissa = text.substr(0, text.find_first_of("eE"));
        const bool underflow = value == 0 && mantissa.find_first_of("123456789") != std::string::npos;
        if (integer || underflow) found = text;
        return !found;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

std::optional<std::string> numberThatWouldChange(std::string_view bytes) {
    NumberThatWouldChange finder;
    json::sax_parse(bytes, &finder);
    return finder.found;
}

// stat follows links, so a link to a missing file counts as absent, as does a path that stat
// cannot reach for another reason.
bool pathExists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Creates the folder and its missing parents; those it creates get `mode`
// exactly, whatever the umask.
void createFolders(const fs::path& folder, mode_t mode) {
    // Walks up to the nearest existing folder, innermost first: for "/h/a/b" with only "/h"
    // present it collects "/h/a/b", then "/h/a". Creation therefore runs in reverse, parents
    // first.
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty() && !pathExists(p); p = p.parent_path()) {
        missing.push_back(p);
        // The root is its own parent, so without this stop the walk could go on for ever.
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), mode) != 0) {
            // The folder appeared after the check above. It was not created here, so its mode is
            // left alone.
            if (errno == EEXIST) continue;
            failWithErrno();
        }
        if (::chmod(it->c_str(), mode) != 0) failWithErrno();
    }
}

// A settings file kept as a link (a dotfiles folder, say) is edited where the
// link points, so the link stays in place.
fs::path writeTarget(const fs::path& settings) {
    std::error_code error;
    // symlink_status looks at the link itself, pathExists at what it leads to. A link that leads
    // nowhere has no target to resolve, and then the settings path itself is returned.
    if (fs::is_symlink(fs::symlink_status(settings, error)) && pathExists(settings)) {
        auto target = fs::canonical(settings, error);
        if (!error) return target;
    }
    return settings;
}

// UTC to the second, with ":" replaced so the name is valid everywhere.
std::string backupStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // With a four-digit year the stamp takes 20 characters plus the terminator, well within the
    // buffer.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return text;
}

// A single-quoted shell word: a quote inside becomes '\'' so any folder name
// stays one argument.
std::string shellQuoted(const std::string& text) {
    // The shell knows no escape inside single quotes, so a quote has to close the word, add an
    // escaped quote and open it again: it's becomes 'it'\''s'. Spaces and dollar signs need no
    // treatment.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

// Where the parser stopped, in the interface's language: the parser's own
// description exists in English only.
std::string parseErrorReason(std::string_view bytes, const json::parse_error& error) {
    const size_t offset = error.byte > 0 ? error.byte - 1 : 0;
    const auto [line, column] = lineAndColumn(bytes, offset);
    const std::string l = std::to_string(line), c = std::to_string(column);
    if (offset >= bytes.size())
        return tr("fin inattendue ligne " + l + ", colonne " + c,
                  "unexpected end at line " + l + ", column " + c);
    return tr("erreur de syntaxe ligne " + l + ", colonne " + c,
              "syntax error at line " + l + ", column " + c);
}

// An empty text counts as blank too, and load treats both like a missing file. The four characters
// are the whitespace JSON allows.
bool isBlank(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The pointer leads into the given object and is valid only while that object lives unchanged.
// Null means no such key or not an object; a key that holds a JSON null still gives a pointer.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A group that may hold the program's entries: a non-empty object with a list of entries.
const json* groupEntries(const json& group) {
    // Every other shape gives null, which makes groupHasOwnEntry answer false and removed() keep
    // the group as it is.
    if (!group.is_object() || group.empty()) return nullptr;
    const json* entries = member(group, "hooks");
    return entries && entries->is_array() ? entries : nullptr;
}

// One own entry is enough, even when the user's entries share the group.
bool groupHasOwnEntry(const json& group) {
    const json* entries = groupEntries(group);
    return entries && std::any_of(entries->begin(), entries->end(), HookInstaller::isOwnEntry);
}

// Builds one group with a single entry. The matcher key is written only for events that have one
// and is otherwise left out, not set to null.
json programGroup(const HookInstaller::Event& event, const std::string& command) {
    json group = json::object();
    group["hooks"] =
        json::array({json{{"type", "command"}, {"command", command}, {"timeout", event.timeout}}});
    if (event.matcher) group["matcher"] = *event.matcher;
    return group;
}

} // namespace

std::string HookInstaller::rootNotObjectReason() {
    return tr("la racine n'est pas un objet", "the top level is not an object");
}

// The base class is initialised before the members, so the message is built from both texts before
// they are moved away.
HookInstaller::InstallerError::InstallerError(std::string fileName, std::string reason)
    : Error(tr(fileName + " n'est pas un JSON valide (" + reason + "). Rien n'a été modifié.",
               fileName + " isn't valid JSON (" + reason + "). Nothing was changed.")),
      fileName_(std::move(fileName)), reason_(std::move(reason)) {}

// An unset variable is left out of the map, while one set to nothing is stored as empty; the
// constructor treats the two alike.
HookInstaller::Environment HookInstaller::Environment::current() {
    Environment environment;
    environment.home = QuillmetPaths::homeFolder();
    for (const char* name : {claudeSettingsVariable, codexHomeVariable}) {
        if (const char* value = std::getenv(name)) environment.variables[name] = value;
    }
    return environment;
}

// merged writes a group for every row and isInstalled asks for one, so a row added here makes
// needsUpgrade report existing installations that lack it.
const std::vector<HookInstaller::Event>& HookInstaller::claudeEvents() {
    static const std::vector<Event> table{
        {"SessionStart", std::nullopt, 5},
        {"SessionEnd", std::nullopt, 5},
        {"UserPromptSubmit", std::nullopt, 5},
        {"PreToolUse", "*", 5},
        {"PostToolUse", "*", 5},
        {"PostToolUseFailure", "*", 5},
        {"PermissionRequest", "*", 900},
        {"Notification", std::nullopt, 5},
        {"Stop", std::nullopt, 5},
    };
    return table;
}

// Differs from the Claude table in more than times: the matcher is ".*" instead of "*", and there
// are no PostToolUseFailure or Notification rows.
const std::vector<HookInstaller::Event>& HookInstaller::codexEvents() {
    static const std::vector<Event> table{
        {"SessionStart", std::nullopt, 5},
        {"SessionEnd", std::nullopt, 1},
        {"UserPromptSubmit", std::nullopt, 5},
        {"PreToolUse", ".*", 5},
        {"PostToolUse", ".*", 5},
        {"PermissionRequest", ".*", 600},
        {"Stop", std::nullopt, 5},
    };
    return table;
}

// agentFromText must accept exactly these words, and write also puts them at the front of backup
// names.
std::string HookInstaller::agentText(Agent agent) {
    return agent == Agent::claude ? "claude" : "codex";
}

std::optional<HookInstaller::Agent> HookInstaller::agentFromText(std::string_view text) {
    if (text == "claude") return Agent::claude;
    if (text == "codex") return Agent::codex;
    return std::nullopt;
}

std::string HookInstaller::displayName(Agent agent) {
    return agent == Agent::claude ? "Claude Code" : "Codex";
}

HookInstaller::HookInstaller(Agent agent, std::optional<fs::path> settingsURL, const QuillmetPaths& paths,
                             const Environment& environment)
    : agent_(agent), hookScript_(paths.hookScript()), backupDir_(paths.backups()),
      backupDirText_(paths.shown(paths.backups())) {
    // A variable set to nothing names no file: the usual one is used.
    auto variable = [&](const char* name) -> std::optional<fs::path> {
        auto it = environment.variables.find(name);
        if (it == environment.variables.end() || it->second.empty()) return std::nullopt;
        return fs::path(it->second);
    };
    if (settingsURL) {
        settingsURL_ = *settingsURL;
    } else if (agent == Agent::claude) {
        settingsURL_ =
            variable(claudeSettingsVariable).value_or(environment.home / ".claude" / "settings.json");
    } else {
        settingsURL_ = variable(codexHomeVariable).value_or(environment.home / ".codex") / "hooks.json";
    }
}

HookInstaller::HookInstaller(Agent agent, std::optional<fs::path> settingsURL, const QuillmetPaths& paths)
    : HookInstaller(agent, std::move(settingsURL), paths, Environment::current()) {}

const std::vector<HookInstaller::Event>& HookInstaller::events() const {
    return agent_ == Agent::claude ? claudeEvents() : codexEvents();
}

// Only the script path is quoted, so an event name must be a single plain shell word, as those in
// the tables are. For Codex the result looks like '/h/hook' Stop codex.
std::string HookInstaller::command(const std::string& event) const {
    std::string text = shellQuoted(hookScript_.string()) + " " + event;
    if (agent_ == Agent::codex) text += " codex";
    return text;
}

// Any failure to read or parse the settings counts as not installed, so a caller cannot tell a
// broken file from one without hooks.
bool HookInstaller::isInstalled() const {
    try {
        return isInstalled(readSettings(), events());
    } catch (const std::exception&) {
        return false;
    }
}

// True only when an own entry exists somewhere and the current set is incomplete. An own entry for
// Stop alone gives true; a file without own entries gives false, since there is nothing to
// upgrade. Matchers and timeouts are not compared.
bool HookInstaller::needsUpgrade() const {
    json settings;
    try {
        settings = readSettings();
    } catch (const std::exception&) {
        return false;
    }
    const json* hooks = member(settings, "hooks");
    if (!hooks || !hooks->is_object()) return false;
    for (const auto& groups : *hooks) {
        if (!groups.is_array()) continue;
        // The first own entry found settles that the program is installed in some form, so the
        // full check decides the answer at once.
        if (std::any_of(groups.begin(), groups.end(), groupHasOwnEntry))
            return !isInstalled(settings, events());
    }
    return false;
}

// Out of memory while editing (a settings file of the largest size the bound
// allows, on a small machine) is told as the file being too large to edit.
template <typename Operation> void HookInstaller::editing(Operation operation) const {
    try {
        operation();
    } catch (const std::bad_alloc&) {
        const std::string name = fileNameOf(settingsURL_);
        throw Error(tr(name + " est trop volumineux pour être modifié. Rien n'a été modifié.",
                       name + " is too large to edit. Nothing was changed."));
    }
}

void HookInstaller::install() const {
    editing([this] {
        write(merged(
            load(true), [this](const std::string& event) { return command(event); }, events()));
    });
}

void HookInstaller::uninstall() const {
    editing([this] { write(removed(load(true))); });
}

// Nothing read this way is written back, so integers too large to keep exactly are tolerated.
json HookInstaller::readSettings() const {
    return load(false);
}

json HookInstaller::load(bool toRewrite) const {
    auto bytes = readIfPresent(settingsURL_);
    if (!bytes || isBlank(*bytes)) return json::object();
    const std::string fileName = fileNameOf(settingsURL_);
    // The same bound as a hook call's: deeper documents are refused before the
    // parser and every walk over the result would recurse through them.
    if (HookEvent::nestedDeeperThan(*bytes, HookEvent::maxDepth))
        throw InstallerError(fileName,
                             tr("plus de " + std::to_string(HookEvent::maxDepth) + " niveaux imbriqués",
                                "nested more than " + std::to_string(HookEvent::maxDepth) + " levels deep"));
    json settings;
    try {
        settings = json::parse(*bytes);
    } catch (const json::parse_error& error) {
        throw InstallerError(fileName, parseErrorReason(*bytes, error));
    } catch (const json::exception&) {
        // The only other failure of the parser: a number beyond a double's range.
        throw InstallerError(fileName, tr("un nombre est hors limites", "a number is out of range"));
    }
    if (settings.is_array()) throw InstallerError(fileName, rootNotObjectReason());
    // A bare value is not a JSON document the agents accept.
    if (!settings.is_object()) throw InstallerError(fileName, rootNotObjectReason());
    if (toRewrite) {
        if (auto number = numberThatWouldChange(*bytes))
            throw Error(tr(fileName +
                               " contient un nombre que Quillmet ne peut pas réécrire à l'identique (" +
                               *number + "). Rien n'a été modifié.",
                           fileName + " holds a number Quillmet cannot write back exactly (" + *number +
                               "). Nothing was changed."));
    }
    return settings;
}

void HookInstaller::write(const json& settings) const {
    fs::path target = writeTarget(settingsURL_);
    const std::string fileName = fileNameOf(settingsURL_);
    const WritePlace settingsFile = settingsPlace(settingsURL_);
    if (target.has_parent_path()) {
        writingStep(settingsFile, [&] {
            // The Codex home holds its sign-in too: made private when it is ours to make.
            if (agent_ == Agent::codex) {
                createFolders(target.parent_path(), 0700);
                return;
            }
            std::error_code error;
            fs::create_directories(target.parent_path(), error);
            if (error) throw SystemError(error.value());
        });
    }
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || existing.st_uid != ::geteuid() ||
         ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
        // Replacing the file would succeed all the same when its folder is
        // writable, and would hand another user's file (or one this user may
        // not change) to this user: the file itself decides.
        throw Error(tr(fileName + " est en lecture seule. Rien n'a été modifié.",
                       fileName + " is read-only. Nothing was changed."));
    }
    std::string bytes;
    writingStep(settingsFile, [&] { bytes = serialized(settings); });
    if (pathExists(target)) {
        auto original = readIfPresent(target);
        if (original)
            writingStep(backupsPlace(backupDirText_), [&] {
                createFolders(backupDir_, 0700);
                // Backups are never replaced: a second write within the same second
                // gets a numbered name instead of overwriting the older copy.
                std::string base =
                    agentText(agent_) + "-" + settingsURL_.stem().string() + "-" + backupStamp();
                for (int attempt = 1;; ++attempt) {
                    fs::path backup =
                        backupDir_ / (base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".json");
                    // Written whole under a temporary name first: a write cut
                    // short never leaves a partial copy under a backup's name.
                    if (AtomicFile::create(backup, *original, 0600)) break;
                    if (attempt >= 1000) throw SystemError(EEXIST);
                }
            });
    }
    writingStep(settingsFile, [&] { AtomicFile::write(target, bytes); });
}

// The marker may stand anywhere in the command, so an entry with a different script path or event
// is still recognised as long as it holds the marker.
bool HookInstaller::isOwnEntry(const json& entry) {
    const json* command = member(entry, "command");
    return command && command->is_string() &&
           command->get_ref<const std::string&>().find(marker) != std::string::npos;
}

// Each event needs at least one group with an own entry, and a single missing event gives false.
// What else the groups hold does not matter.
bool HookInstaller::isInstalled(const json& settings, const std::vector<Event>& events) {
    if (!settings.is_object() || settings.empty()) return false;
    const json* hooks = member(settings, "hooks");
    if (!hooks || !hooks->is_object()) return false;
    for (const auto& event : events) {
        const json* groups = member(*hooks, event.name.c_str());
        if (!groups || !groups->is_array() || groups->empty()) return false;
        if (std::none_of(groups->begin(), groups->end(), groupHasOwnEntry)) return false;
    }
    return true;
}

// Lists are edited element by element: a value that is not an object, which the
// agents ignore, stays where it is rather than taking the user's groups with it.
json HookInstaller::removed(const json& settings) {
    // For an event holding one group with an own and a user entry, the group stays with the user
    // entry. If the own entry was alone, the group goes, then the event, and then "hooks" itself
    // once nothing remains.
    if (!settings.is_object() || settings.empty()) return settings;
    const json* hooks = member(settings, "hooks");
    if (!hooks || !hooks->is_object()) return settings;
    json remaining = json::object();
    for (const auto& [event, groups] : hooks->items()) {
        if (!groups.is_array()) {
            remaining[event] = groups;
            continue;
        }
        json list = json::array();
        for (const auto& group : groups) {
            const json* entries = groupEntries(group);
            if (!entries) {
                list.push_back(group);
                continue;
            }
            json kept = json::array();
            for (const auto& entry : *entries) {
                if (!isOwnEntry(entry)) kept.push_back(entry);
            }
            // An entry list that was empty from the start is dropped here as well.
            if (kept.empty()) continue;
            // Copying the group first keeps its matcher and other keys; only the entry list is
            // exchanged.
            json edited = group;
            edited["hooks"] = std::move(kept);
            list.push_back(std::move(edited));
        }
        if (!list.empty()) remaining[event] = std::move(list);
    }
    json result = settings;
    if (remaining.empty())
        result.erase("hooks");
    else
        result["hooks"] = std::move(remaining);
    return result;
}

json HookInstaller::merged(const json& settings, const CommandForEvent& command,
                           const std::vector<Event>& events) {
    // Taking out the own entries first turns a repeated installation into a replacement, with
    // fresh commands and timeouts.
    json result = removed(settings);
    if (!result.is_object()) result = json::object();
    const json* existing = member(result, "hooks");
    // A copy, so the pointer into result is no longer needed when "hooks" is assigned below. A
    // value that is not an object cannot take events and gives way to an empty one.
    json hooks = existing && existing->is_object() ? *existing : json::object();
    for (const auto& event : events) {
        const json* groups = member(hooks, event.name.c_str());
        json list = groups && groups->is_array() ? *groups : json::array();
        // Goes to the end of the list, so the user's groups keep their order and come first.
        list.push_back(programGroup(event, command(event.name)));
        hooks[event.name] = std::move(list);
    }
    result["hooks"] = std::move(hooks);
    return result;
}

std::string HookInstaller::serialized(const json& settings) {
    try {
        // Sorted keys, two-space indents, "/" as is, UTF-8 as is, no final line end.
        return settings.dump(2, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
        // The only failure of a strict dump.
        throw Error(tr("un texte n'est pas de l'UTF-8 valide", "a text is not valid UTF-8"));
    }
}

} // namespace quillmet
