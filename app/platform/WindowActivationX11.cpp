/*
 * Brings a terminal's window to the front by messages to the X11 window manager. `activate` opens
 * a display connection for the one call, reads the window list from the root window and gathers
 * the pid and classes of each window. `choose` then matches these against the agent's process
 * ancestry and the bundle identifiers. If a window is found, a desktop switch is requested where
 * needed, then the activation. The parsing and matching steps work on plain values and need no
 * display.
 */
#include "WindowActivationX11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace quillmet {

std::unique_ptr<WindowActivation> WindowActivation::standard() {
    return std::make_unique<X11WindowActivation>();
}

namespace {

std::string_view environment(const char* name) {
    // An unset variable gives a null pointer, from which a string_view must not be built; unset
    // and empty read the same.
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // `tolower` is undefined for negative values, which a plain char outside ASCII can
               // have, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Xlib ends the process on an error by default; a window that vanishes while
// we look at it is not worth that.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

// Replaces the Xlib error handler, which is shared by the whole process, and puts the previous one
// back when it goes out of scope.
class QuietErrors {
public:
    QuietErrors() : previous_(XSetErrorHandler(ignoreError)) {}
    ~QuietErrors() { XSetErrorHandler(previous_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    int (*previous_)(Display*, XErrorEvent*);
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A 32-bit property as the list of its values (Xlib hands them as longs).
std::vector<unsigned long> longsProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // The length is counted in 32-bit units, so this limit asks for the whole property. A missing
    // property also returns Success, with an actual type of None, so the type has to be compared
    // as well.
    if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, False, type, &actualType, &format,
                           &count, &remaining, &data) == Success &&
        data && actualType == type && format == 32) {
        auto* items = reinterpret_cast<unsigned long*>(data);
        values.assign(items, items + count);
    }
    // Xlib may hand over a buffer even when the type or format did not match, so it is freed
    // outside the branch.
    if (data) XFree(data);
    return values;
}

std::optional<unsigned long> longProperty(Display* display, Window window, Atom property, Atom type) {
    auto values = longsProperty(display, window, property, type);
    if (values.empty()) return std::nullopt;
    return values.front();
}

// The event goes to the root window, where the window manager listens; `window` only names the
// window the message is about.
void sendToRoot(Display* display, Window window, Atom message, long first, long second, long third) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

// Source indication of a request made on the user's behalf (as a pager or task
// bar does), which window managers honour over focus-stealing prevention.
constexpr long userRequest = 2;
// Reported in place of a desktop number by a window that shows on every desktop; it calls for no
// switch.
constexpr unsigned long allDesktops = 0xFFFFFFFF;

} // namespace

bool X11WindowActivation::isX11Reachable() {
    // Tests the variable only; opening the display can still fail, and `activate` checks for that.
    return !environment("DISPLAY").empty();
}

std::optional<int32_t> X11WindowActivation::parentFromStat(std::string_view stat) {
    // "pid (command) state ppid …": the command may hold spaces and parentheses.
    auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    // Cutting at the last parenthesis keeps the command out of the parsing: "42 (a) b) S 7" leaves
    // " S 7", and the parent is 7.
    std::string_view rest = stat.substr(close + 1);
    auto skipSpaces = [&] {
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
    };
    skipSpaces();
    if (rest.empty()) return std::nullopt;
    rest.remove_prefix(1); // the state letter
    skipSpaces();
    int32_t parent = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
    if (error != std::errc() || end == rest.data()) return std::nullopt;
    return parent;
}

std::vector<int32_t> X11WindowActivation::processAncestry(int32_t pid, const std::filesystem::path& proc) {
    std::vector<int32_t> chain;
    std::set<int32_t> seen;
    constexpr size_t deepest = 64;
    // Pids can be reused while the chain is being read, so a pid seen before ends the walk, as
    // does the depth limit.
    while (pid > 1 && chain.size() < deepest && seen.insert(pid).second) {
        std::ifstream file(proc / std::to_string(pid) / "stat");
        std::string line;
        // The pid is added only after its stat line was read: an unknown first pid gives an empty
        // chain, and an ancestor that has exited ends it with those found so far.
        if (!file || !std::getline(file, line)) break;
        chain.push_back(pid);
        auto parent = parentFromStat(line);
        if (!parent) break;
        pid = *parent;
    }
    return chain;
}

std::vector<std::string> X11WindowActivation::windowClasses(const std::string& bundleIdentifier) {
    std::vector<std::string> classes{bundleIdentifier};
    if (bundleIdentifier == "com.microsoft.VSCode") classes.push_back("code");
    if (bundleIdentifier == "dev.warp.Warp-Stable") classes.push_back("dev.warp.Warp");
    // The Cursor editor's identifiers are its packager's.
    if (bundleIdentifier.find("todesktop") != std::string::npos) classes.push_back("cursor");
    return classes;
}

std::optional<unsigned long> X11WindowActivation::choose(const std::vector<WindowInfo>& frontFirst,
                                                         const std::vector<int32_t>& ancestry,
                                                         const std::vector<std::string>& bundleIdentifiers) {
    // Ancestry is the outer loop, so nearness outranks stacking: with ancestry 30, 20 and windows
    // of 20 then 30 from the front, the window of 30 is chosen. A window without a pid matches no
    // ancestor.
    for (int32_t pid : ancestry)
        for (const auto& window : frontFirst)
            if (window.pid == pid) return window.id;
    // Here too the order of the identifiers outranks the stacking order.
    for (const auto& bundle : bundleIdentifiers) {
        const auto classes = windowClasses(bundle);
        for (const auto& window : frontFirst)
            for (const auto& windowClass : window.classes)
                for (const auto& wanted : classes)
                    if (sameText(windowClass, wanted)) return window.id;
    }
    return std::nullopt;
}

void X11WindowActivation::activate(const ActivationTarget& target) {
    if (!isX11Reachable()) return;
    // Declared before the display so that it is destroyed after it, and errors arriving while the
    // connection closes are still ignored.
    QuietErrors quiet;
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return;
    Display* d = display.get();
    const Window root = DefaultRootWindow(d);

    // Without an EWMH window manager there is nothing to ask.
    const Atom stacking = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", True);
    // True asks for the atom only if it already exists, so None means that no client has ever
    // named this property on the server.
    const Atom clients = XInternAtom(d, "_NET_CLIENT_LIST", True);
    std::vector<unsigned long> ids;
    if (stacking != None) ids = longsProperty(d, root, stacking, XA_WINDOW);
    // The plain client list is in mapping order, so with this fallback the newest window counts as
    // the front one.
    if (ids.empty() && clients != None) ids = longsProperty(d, root, clients, XA_WINDOW);
    if (ids.empty()) return;

    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    std::vector<WindowInfo> frontFirst;
    // Both lists run from the bottom (or the oldest) up.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        WindowInfo window;
        window.id = *it;
        if (auto pid = longProperty(d, *it, pidAtom, XA_CARDINAL)) window.pid = static_cast<int32_t>(*pid);
        XClassHint hint{};
        // The strings belong to the caller and are freed once copied. A window that has vanished
        // stays in the list without classes.
        if (XGetClassHint(d, *it, &hint)) {
            if (hint.res_name) window.classes.emplace_back(hint.res_name);
            if (hint.res_class) window.classes.emplace_back(hint.res_class);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        frontFirst.push_back(std::move(window));
    }

    // Without a pid the chain is empty, and the choice rests on the bundle identifiers alone.
    const auto ancestry = target.pid ? processAncestry(*target.pid) : std::vector<int32_t>();
    const auto chosen = choose(frontFirst, ancestry, target.bundleIdentifiers);
    if (!chosen) return;

    // A window on another desktop: go there first, as a task bar would.
    const Atom desktopAtom = XInternAtom(d, "_NET_WM_DESKTOP", False);
    const Atom currentAtom = XInternAtom(d, "_NET_CURRENT_DESKTOP", False);
    auto desktop = longProperty(d, *chosen, desktopAtom, XA_CARDINAL);
    auto current = longProperty(d, root, currentAtom, XA_CARDINAL);
    // If either property is missing no switch is requested. A window on desktop 2 while 0 is
    // current sends 2.
    if (desktop && current && *desktop != allDesktops && *desktop != *current)
        sendToRoot(d, root, currentAtom, static_cast<long>(*desktop), CurrentTime, 0);

    sendToRoot(d, *chosen, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), userRequest, CurrentTime, 0);
    // Sends the queued requests and waits until the server has handled them, so their errors
    // arrive while the quiet handler is still in place.
    XSync(d, False);
}

} // namespace quillmet
