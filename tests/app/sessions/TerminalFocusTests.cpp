/*
 * Checks how focusing an agent's session finds the terminal that holds it, from pure functions up
 * to real X and tmux servers. The first tests compare generated scripts, candidate identifiers,
 * parsed text and window choices with tables of expected values. Focus runs against an in-memory
 * desktop that records scripts and activations, so the order of attempts shows in the counts. The
 * X11 fixture starts a private Xvfb and acts as window manager, reading the client messages that
 * activation sends. The tmux fixture runs servers on private sockets and asks them afterwards
 * which pane is active. Both fixtures skip their tests when the program they need is absent.
 */
#include <gtest/gtest.h>

#include "RunProcess.h"
#include "TempDir.h"
#include "TerminalFocus.h"
#include "platform/WindowActivationMemory.h"
#include "platform/WindowActivationX11.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Handed to posix_spawnp below, so that Xvfb starts with the same environment as the test process.
extern char** environ;

namespace quillmet::test {
namespace {

using Strings = std::vector<std::string>;

// Newlines go between lines only, so the result has no trailing one. The script comparisons are
// exact and would fail on an extra newline at the end.
std::string joined(const Strings& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

// Builds a session with just the fields that focusing reads. The pid is fixed at 4242, the value
// the activation targets are compared with further down.
AgentSession terminalSession(std::optional<std::string> tty, std::optional<std::string> program,
                             std::optional<std::string> bundle = std::nullopt) {
    AgentSession session("s", {});
    session.tty = std::move(tty);
    session.termProgram = std::move(program);
    session.termBundleID = std::move(bundle);
    session.pid = 4242;
    return session;
}

TEST(TerminalFocusScripts, TerminalAndITermScriptsLineByLine) {
    const std::string terminal = joined({
        R"(tell application "Terminal")",
        R"(    repeat with w in windows)",
        R"(        repeat with t in tabs of w)",
        R"(            if tty of t is "/dev/ttys003" then)",
        R"(                set selected of t to true)",
        R"(                set index of w to 1)",
        R"(                activate)",
        R"(                return true)",
        R"(            end if)",
        R"(        end repeat)",
        R"(    end repeat)",
        R"(end tell)",
        R"(return false)",
    });
    const std::string iTerm = joined({
        R"(tell application "iTerm2")",
        R"(    repeat with w in windows)",
        R"(        repeat with t in tabs of w)",
        R"(            repeat with s in sessions of t)",
        R"(                if tty of s is "/dev/ttys003" then)",
        R"(                    select w)",
        R"(                    tell t to select)",
        R"(                    tell s to select)",
        R"(                    activate)",
        R"(                    return true)",
        R"(                end if)",
        R"(            end repeat)",
        R"(        end repeat)",
        R"(    end repeat)",
        R"(end tell)",
        R"(return false)",
    });
    // The whole text is compared, indentation included, so a change to either script builder has
    // to be repeated in the expected lines above.
    EXPECT_EQ(TerminalFocus::terminalScript("/dev/ttys003"), terminal);
    EXPECT_EQ(TerminalFocus::iTermScript("/dev/ttys003"), iTerm);
}

TEST(TerminalFocusScripts, TheTtyIsEscapedForAStringLiteral) {
    // Each pair is a raw tty and its form inside a double-quoted AppleScript literal. Take \" as
    // input: backslashes first gives \\" and then \\\", which reads back as the input. Quotes
    // first would give \\" and then \\\\", where the backslashes pair up among themselves and the
    // quote ends the literal early.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/ttys003", "/dev/ttys003"},
        {R"(/dev/a"b)", R"(/dev/a\"b)"},
        {R"(/dev/a\b)", R"(/dev/a\\b)"},
        // Backslashes first: an escaped quote is not unescaped by a second pass.
        {R"(\")", R"(\\\")"},
        {R"(" & do shell script "x)", R"(\" & do shell script \"x)"},
        {"", ""},
    };
    for (const auto& [tty, escaped] : cases)
        EXPECT_EQ(TerminalFocus::escapedTTY(tty), escaped) << tty;
    // The table covers the escaping function alone. This checks that the complete script contains
    // the escaped tty and not the raw one.
    const auto script = TerminalFocus::script(terminalSession(R"(/dev/x"y)", "Apple_Terminal"));
    ASSERT_TRUE(script);
    EXPECT_NE(script->find(R"(if tty of t is "/dev/x\"y" then)"), std::string::npos);
}

// A script needs both a tty and one of two exact program names. Any other row expects nullopt,
// which is what lets focusing go straight to activation.
TEST(TerminalFocusScripts, WhichSessionsAreScripted) {
    struct Case {
        std::optional<std::string> tty, program;
        std::optional<std::string> script;
    };
    const Case cases[] = {
        {"/dev/ttys1", "Apple_Terminal", TerminalFocus::terminalScript("/dev/ttys1")},
        {"/dev/ttys1", "iTerm.app", TerminalFocus::iTermScript("/dev/ttys1")},
        {std::nullopt, "Apple_Terminal", std::nullopt},
        {"/dev/ttys1", std::nullopt, std::nullopt},
        {"/dev/ttys1", "ghostty", std::nullopt},
        {"/dev/ttys1", "vscode", std::nullopt},
        {"/dev/ttys1", "apple_terminal", std::nullopt}, // exact, case-sensitive
        {"/dev/ttys1", "iTerm2", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalFocus::script(terminalSession(c.tty, c.program)), c.script)
            << c.program.value_or("<none>");
}

// The session's own bundle identifier comes first, then the one mapped from the program name.
// Duplicates stay in the list, as the row with com.apple.Terminal twice shows, and an unknown name
// such as "tmux" or "Ghostty" adds nothing. The activation target carries the same list plus the
// session's pid.
TEST(TerminalFocusCandidates, BundleFirstThenTheMappedProgram) {
    struct Case {
        std::optional<std::string> program, bundle;
        Strings candidates;
    };
    const Case cases[] = {
        {"Apple_Terminal", std::nullopt, {"com.apple.Terminal"}},
        {"iTerm.app", std::nullopt, {"com.googlecode.iterm2"}},
        {"vscode", std::nullopt, {"com.microsoft.VSCode"}},
        {"WarpTerminal", std::nullopt, {"dev.warp.Warp-Stable"}},
        {"ghostty", std::nullopt, {"com.mitchellh.ghostty"}},
        // Cursor is reached through its own identifier before the "vscode" mapping.
        {"vscode",
         "com.todesktop.230313mzl4w4u92",
         {"com.todesktop.230313mzl4w4u92", "com.microsoft.VSCode"}},
        {"Apple_Terminal", "com.apple.Terminal", {"com.apple.Terminal", "com.apple.Terminal"}},
        {"tmux", std::nullopt, {}},
        {"Ghostty", std::nullopt, {}},
        {std::nullopt, "com.example.Term", {"com.example.Term"}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const AgentSession session = terminalSession("/dev/ttys1", c.program, c.bundle);
        EXPECT_EQ(TerminalFocus::candidateBundleIdentifiers(session), c.candidates)
            << c.program.value_or("<none>") << " " << c.bundle.value_or("<none>");
        EXPECT_EQ(TerminalFocus::activationTarget(session), (ActivationTarget{c.candidates, 4242}));
    }
}

// Activation is the fallback for a script that was not run or found nothing. Rows without a script
// still set scriptFinds to true, so their single activation can only come from the script having
// been left out, not from a failed one.
TEST(TerminalFocusFlow, ScriptFirstThenActivation) {
    struct Case {
        const char* name;
        AgentSession session;
        bool scriptFinds;
        size_t scripts, activations;
    };
    const Case cases[] = {
        {"Terminal finds the tab", terminalSession("/dev/ttys1", "Apple_Terminal"), true, 1, 0},
        {"Terminal tab closed", terminalSession("/dev/ttys1", "Apple_Terminal"), false, 1, 1},
        {"iTerm2 finds the pane", terminalSession("/dev/ttys1", "iTerm.app"), true, 1, 0},
        {"Ghostty is not scripted", terminalSession("/dev/ttys1", "ghostty"), true, 0, 1},
        {"Terminal without a tty", terminalSession(std::nullopt, "Apple_Terminal"), true, 0, 1},
        {"nothing known", terminalSession(std::nullopt, std::nullopt), true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desktop for each row, because it collects scripts and activations and the counts
        // below are per row.
        MemoryWindowActivation desktop;
        desktop.scriptResult = c.scriptFinds;
        TerminalFocus::focus(c.session, desktop);
        EXPECT_EQ(desktop.scripts.size(), c.scripts);
        // Has to be an ASSERT: front() on an empty list would be undefined behaviour.
        ASSERT_EQ(desktop.activations.size(), c.activations);
        if (c.activations) {
            EXPECT_EQ(desktop.activations.front(), TerminalFocus::activationTarget(c.session));
        }
    }
}

// The script would return true if it ran, so false here means that it was not run and a caller
// goes on to activation.
TEST(X11Activation, NoAppleScriptHere) {
    X11WindowActivation desktop;
    EXPECT_FALSE(desktop.runAppleScript("return true"));
}

TEST(X11Activation, ParentFromStat) {
    // The parent is the second field after the command's closing parenthesis, and the command may
    // itself contain parentheses. In "7 (a) b (c)) R 9 1 1" the last parenthesis has to be taken:
    // after it come the state R and then 9. Cutting at the first would read "b" as the state. A
    // line with no number in that place gives nullopt.
    const std::pair<std::string, std::optional<int32_t>> cases[] = {
        {"123 (bash) S 45 123 123 0 -1", 45},
        {"7 (a) b (c)) R 9 1 1", 9}, // a command with parentheses and spaces
        {"8 (sleep) Z 1 8 8", 1},
        {"9 (x)", std::nullopt},
        {"garbage", std::nullopt},
        {"10 (x) S -", std::nullopt},
    };
    for (const auto& [line, parent] : cases)
        EXPECT_EQ(X11WindowActivation::parentFromStat(line), parent) << line;
}

TEST(X11Activation, ProcessAncestry) {
    TempDir proc;
    writeFile(proc / "30/stat", "30 (claude) S 20 30 30");
    writeFile(proc / "20/stat", "20 (zsh) S 10 20 20");
    writeFile(proc / "10/stat", "10 (xterm) S 1 10 10");
    writeFile(proc / "5/stat", "5 (a) S 6 5 5");
    writeFile(proc / "6/stat", "6 (b) S 5 6 6");
    EXPECT_EQ(X11WindowActivation::processAncestry(30, proc.path()), (std::vector<int32_t>{30, 20, 10}));
    EXPECT_EQ(X11WindowActivation::processAncestry(5, proc.path()),
              (std::vector<int32_t>{5, 6})); // a loop ends
    // 99 has no stat file and 1 is the end of every chain, so neither appears even as the starting
    // process.
    EXPECT_TRUE(X11WindowActivation::processAncestry(99, proc.path()).empty());
    EXPECT_TRUE(X11WindowActivation::processAncestry(1, proc.path()).empty());

    const auto own = X11WindowActivation::processAncestry(getpid());
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.front(), getpid());
    // Where the test's parent is process 1, or outside the process namespace and reported as 0,
    // the chain has no second entry to compare.
    if (getppid() > 1) {
        ASSERT_GE(own.size(), 2u);
        EXPECT_EQ(own[1], getppid());
    }
}

TEST(X11Activation, WhichWindowIsRaised) {
    using W = X11WindowActivation::WindowInfo;
    // Ordered from the front of the screen to the back, as the name says. Windows 2 and 3 share
    // process 100 to show that the front one wins, and window 5 has no pid, so only its class can
    // match it.
    const std::vector<W> frontFirst{
        {1, 500, {"code", "Code"}},
        {2, 100, {"xterm", "XTerm"}},
        {3, 100, {"xterm", "XTerm"}},
        {4, 200, {"com.mitchellh.ghostty", "com.mitchellh.ghostty"}},
        {5, std::nullopt, {"dev.warp.Warp", "dev.warp.Warp"}},
    };
    struct Case {
        const char* name;
        std::vector<int32_t> ancestry;
        Strings bundles;
        std::optional<unsigned long> window;
    };
    // With ancestry {30, 20, 100, 200}, 30 and 20 own no window and 100 owns windows 2 and 3, so 2
    // is chosen and 200 is not reached. Window 1 matches the bundle and lies in front, yet loses
    // because the candidates count only when no ancestor has a window. Some identifiers map to a
    // different class: dev.warp.Warp-Stable finds the class dev.warp.Warp.
    const Case cases[] = {
        {"the nearest ancestor's topmost window", {30, 20, 100, 200}, {"com.microsoft.VSCode"}, 2},
        {"ancestry before the bundle", {30, 200}, {"com.microsoft.VSCode"}, 4},
        {"no ancestor has one: the first candidate running",
         {30},
         {"com.apple.Terminal", "dev.warp.Warp-Stable"},
         5},
        {"VS Code's window class", {}, {"com.microsoft.VSCode"}, 1},
        {"an identifier that is a window class", {}, {"com.mitchellh.ghostty"}, 4},
        {"classes compare without case", {}, {"XTERM"}, 2},
        {"nothing running", {30}, {"com.apple.Terminal"}, std::nullopt},
        {"nothing known", {}, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11WindowActivation::choose(frontFirst, c.ancestry, c.bundles), c.window) << c.name;
}

// Sets environment variables for the length of a test.
class Environment {
public:
    void set(const char* name, const char* value) {
        // Only the first call for a name saves its value. A test may set DISPLAY several times,
        // and saving again would restore one of the test's own values instead of the original.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // A null value removes the variable, which is not the same as setting it to an empty
        // string.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Environment() {
        // A saved nullopt means the variable did not exist before, so it is removed again instead
        // of being left empty.
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(X11Activation, WheneverAnXDisplayIsThere) {
    struct Case {
        const char *display, *wayland, *type;
        bool reachable;
    };
    // Under Wayland the windows of XWayland are still reached.
    const Case cases[] = {
        {":0", nullptr, "x11", true},
        {":0", nullptr, nullptr, true},
        {nullptr, nullptr, "x11", false},
        {"", nullptr, "x11", false},
        {":0", "wayland-0", nullptr, true},
        {":0", nullptr, "wayland", true},
        {nullptr, "wayland-0", "wayland", false},
    };
    for (const Case& c : cases) {
        Environment environment;
        environment.set("DISPLAY", c.display);
        environment.set("WAYLAND_DISPLAY", c.wayland);
        environment.set("XDG_SESSION_TYPE", c.type);
        EXPECT_EQ(X11WindowActivation::isX11Reachable(), c.reachable)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.type ? c.type : "-");
    }
}

// A virtual X server for the length of a test; the test plays the window manager.
class VirtualDisplay : public ::testing::Test {
protected:
    // Stays -1 until a server runs. TearDown depends on that, since kill with -1 would signal
    // every process this user may signal.
    pid_t server = -1;
    std::string name;
    Display* wm = nullptr;
    Window root = 0;
    // Destroyed with the fixture, after TearDown, which is when the caller's display variables
    // come back.
    Environment environment;

    void SetUp() override {
        int pipeFDs[2];
        ASSERT_EQ(pipe(pipeFDs), 0);
        const std::string fd = std::to_string(pipeFDs[1]);
        // With -displayfd the server picks a free display number itself and writes it to the pipe,
        // so parallel runs do not compete for a fixed one. The child inherits the write end under
        // the same descriptor number.
        std::vector<std::string> args{"Xvfb", "-displayfd", fd,  "-nolisten",
                                      "tcp",  "-screen",    "0", "320x240x24"};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must be complete before this loop and stay
        // alive until the spawn.
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&server, "Xvfb", nullptr, nullptr, argv.data(), environ);
        // The parent's copy of the write end must go. Otherwise read would never see end of file
        // if the server died early, and the loop below would sit out its whole timeout.
        close(pipeFDs[1]);
        if (spawned != 0) {
            close(pipeFDs[0]);
            // A failed spawn leaves the pid unspecified, and TearDown runs after a skip too.
            server = -1;
            GTEST_SKIP() << "no Xvfb";
        }
        std::string number;
        pollfd wait{pipeFDs[0], POLLIN, 0};
        char c = 0;
        // Each wait lasts at most ten seconds. The loop ends at the newline, at end of file or on
        // a timeout. The server writes the number once it accepts connections, so opening the
        // display afterwards needs no retry.
        while (poll(&wait, 1, 10000) > 0 && read(pipeFDs[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFDs[0]);
        if (number.empty()) GTEST_SKIP() << "Xvfb did not start";
        name = ":" + number;
        wm = XOpenDisplay(name.c_str());
        ASSERT_NE(wm, nullptr);
        root = DefaultRootWindow(wm);
        // Requests to the window manager now come to us.
        XSelectInput(wm, root, SubstructureRedirectMask);
        XSync(wm, False);
        environment.set("DISPLAY", name.c_str());
        environment.set("WAYLAND_DISPLAY", nullptr);
        environment.set("XDG_SESSION_TYPE", "x11");
    }

    void TearDown() override {
        // The connection closes before the server is stopped, because Xlib by default ends the
        // process when it loses its server. waitpid then keeps the server from remaining as a
        // zombie.
        if (wm) XCloseDisplay(wm);
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }

    Atom atom(const char* atomName) { return XInternAtom(wm, atomName, False); }

    // Format 32 means an array of C longs to Xlib, even where a long has 64 bits, hence the
    // element type. The type argument lets the same helper write window lists as well as numbers.
    void setCardinals(Window window, const char* property, Atom type,
                      const std::vector<unsigned long>& values) {
        XChangeProperty(wm, window, atom(property), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()),
                        static_cast<int>(values.size()));
    }

    // Creates an unmapped window that carries just what activation looks at: the class and, if
    // given, the pid. Without a pid the property is absent, not zero. XSetClassHint does not
    // modify the strings, which makes the const_casts harmless.
    Window window(std::optional<unsigned long> pid, const char* instance, const char* windowClass) {
        Window made = XCreateSimpleWindow(wm, root, 0, 0, 10, 10, 0, 0, 0);
        if (pid) setCardinals(made, "_NET_WM_PID", XA_CARDINAL, {*pid});
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(windowClass)};
        XSetClassHint(wm, made, &hint);
        return made;
    }

    struct Request {
        std::string message;
        Window window;
        long first;
        bool operator==(const Request&) const = default;
    };

    // The client messages the window manager received.
    std::vector<Request> requests() {
        // The round trip brings in the events the server has already sent to this connection. The
        // loop then empties the queue, so each call reports only the messages since the previous
        // one.
        XSync(wm, False);
        std::vector<Request> list;
        while (XPending(wm)) {
            XEvent event;
            XNextEvent(wm, &event);
            if (event.type != ClientMessage) continue;
            char* text = XGetAtomName(wm, event.xclient.message_type);
            list.push_back({text ? text : "", event.xclient.window, event.xclient.data.l[0]});
            if (text) XFree(text);
        }
        return list;
    }
};

TEST_F(VirtualDisplay, RaisesTheAgentsTerminalThroughTheWindowManager) {
    const Window terminal = window(static_cast<unsigned long>(getpid()), "xterm", "XTerm");
    const Window editor = window(std::nullopt, "code", "Code");
    // Bottom to top: the editor is in front.
    setCardinals(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, {terminal, editor});
    // Xlib buffers requests, and the code under test sees these properties only through the
    // server. Without the sync it could read the root window before they arrive.
    XSync(wm, False);

    X11WindowActivation desktop;
    // Our own process stands for the agent: its window is found by ancestry.
    desktop.activate({{"com.microsoft.VSCode"}, getpid()});
    // The editor is in front and matches the bundle, yet the terminal is requested because its pid
    // is in the ancestry. The 2 is the EWMH source indication for a request made on the user's
    // direct behalf.
    EXPECT_EQ(requests(), (std::vector<Request>{{"_NET_ACTIVE_WINDOW", terminal, 2}}));

    // No ancestor with a window: by the mapped program.
    desktop.activate({{"com.apple.Terminal", "com.microsoft.VSCode"}, std::nullopt});
    EXPECT_EQ(requests(), (std::vector<Request>{{"_NET_ACTIVE_WINDOW", editor, 2}}));

    // Nothing running: nothing is asked.
    desktop.activate({{"com.apple.Terminal"}, std::nullopt});
    EXPECT_TRUE(requests().empty());

    // A window on another desktop: that desktop first.
    setCardinals(terminal, "_NET_WM_DESKTOP", XA_CARDINAL, {1});
    setCardinals(root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, {0});
    // The terminal now claims desktop 1 while desktop 0 is current. The expected list is ordered:
    // the switch to desktop 1 goes to the root window first, then comes the activation.
    XSync(wm, False);
    desktop.activate({{}, getpid()});
    EXPECT_EQ(requests(),
              (std::vector<Request>{{"_NET_CURRENT_DESKTOP", root, 1}, {"_NET_ACTIVE_WINDOW", terminal, 2}}));
}

TEST_F(VirtualDisplay, NothingWithoutAWindowManagerOrADisplay) {
    const Window terminal = window(static_cast<unsigned long>(getpid()), "xterm", "XTerm");
    XSync(wm, False);
    X11WindowActivation desktop;
    // No client list on the root window: no EWMH window manager.
    desktop.activate({{}, getpid()});
    EXPECT_TRUE(requests().empty());

    // From here the window can be found, so the empty result that follows is due to the missing
    // DISPLAY alone.
    setCardinals(root, "_NET_CLIENT_LIST", XA_WINDOW, {terminal});
    XSync(wm, False);
    environment.set("DISPLAY", nullptr);
    desktop.activate({{}, getpid()});
    EXPECT_TRUE(requests().empty());

    // A Wayland session with XWayland: the X window is raised.
    environment.set("DISPLAY", name.c_str());
    environment.set("WAYLAND_DISPLAY", "wayland-0");
    environment.set("XDG_SESSION_TYPE", "wayland");
    desktop.activate({{}, getpid()});
    EXPECT_EQ(requests(), (std::vector<Request>{{"_NET_ACTIVE_WINDOW", terminal, 2}}));
}

// MARK: - tmux

TEST(TmuxFocusParsing, SocketFromTheAgentsEnvironment) {
    using namespace std::string_literals;
    struct Case {
        std::string environment;
        std::optional<std::string> socket;
    };
    // The s suffix keeps the embedded NULs that separate the entries; a plain literal would end at
    // the first one. The path is what remains once the last two comma fields are cut off, so
    // "/tmp/odd,name/sock,1,3" keeps its inner comma. NOTTMUX must not match, nor may a relative
    // path or a value without those two fields.
    const Case cases[] = {
        {"HOME=/home/ada\0TMUX=/tmp/tmux-1000/default,4242,0\0TERM=screen\0"s, "/tmp/tmux-1000/default"},
        {"TMUX=/tmp/odd,name/sock,1,3"s, "/tmp/odd,name/sock"},
        {"NOTTMUX=/tmp/x,1,2\0"s, std::nullopt},
        {"TMUX=relative,1,2"s, std::nullopt},
        {"TMUX=/tmp/sock"s, std::nullopt},
        {""s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TmuxFocus::socketFromEnvironment(c.environment), c.socket) << c.environment;
}

TEST(TmuxFocusParsing, PanesAndClients) {
    // Fields are separated by tabs and a malformed line is dropped without losing its neighbours.
    // Of the three clients only the first remains: "nan" is no pid, and pid 1 is rejected as well.
    EXPECT_EQ(
        TmuxFocus::parsePanes("/dev/pts/3\t%0\t@0\t$0\n/dev/pts/7\t%4\t@2\t$1\nbroken line\n"),
        (std::vector<TmuxFocus::Pane>{{"/dev/pts/3", "%0", "@0", "$0"}, {"/dev/pts/7", "%4", "@2", "$1"}}));
    EXPECT_EQ(TmuxFocus::parseClients("/dev/pts/9\t777\t$1\t1700000000\n/dev/pts/8\tnan\t$1\t1\n/dev/pts/"
                                      "5\t1\t$1\t1\n"),
              (std::vector<TmuxFocus::Client>{{"/dev/pts/9", 777, "$1", 1700000000}}));
}

// A tmux server of its own on a private socket, with a session "work" of two
// windows, the second split in two panes.
class TmuxServer : public ::testing::Test {
protected:
    // Declared before the socket paths because they are built from it.
    TempDir dir;
    std::string socket = (dir / "work.sock").string();
    std::string outerSocket = (dir / "outer.sock").string();

    void SetUp() override {
        if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "no tmux";
        // The sleeps keep the panes open for the whole test. The windows are numbered 0 and 1, and
        // the split gives panes 1.0 and 1.1 with 1.1 active, so 1.0 is never the active pane by
        // default.
        ASSERT_EQ(
            tmux(socket, {"new-session", "-d", "-s", "work", "-x", "80", "-y", "24", "sleep 600"}).exitStatus,
            0);
        tmux(socket, {"new-window", "-t", "work", "sleep 600"});
        tmux(socket, {"split-window", "-t", "work:1", "sleep 600"});
    }

    void TearDown() override {
        // Tests that attach no client have no outer server. This command then fails, and its
        // result is ignored.
        tmux(outerSocket, {"kill-server"});
        tmux(socket, {"kill-server"});
    }

    ProcessResult tmux(const std::string& on, std::vector<std::string> arguments) {
        // -S chooses the server and -f /dev/null keeps the user's configuration out, where other
        // base indexes would break targets such as work:1.0.
        arguments.insert(arguments.begin(), {"/usr/bin/tmux", "-f", "/dev/null", "-S", on});
        return runProcess(arguments, {}, "");
    }

    std::string show(const std::string& format, const std::string& target = "") {
        std::vector<std::string> arguments{"display-message", "-p"};
        if (!target.empty()) arguments.insert(arguments.end(), {"-t", target});
        arguments.push_back(format);
        std::string out = tmux(socket, arguments).output;
        // tmux ends its output with a newline, which would spoil comparisons and the tty path.
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // A client attached to "work", running in a pane of a second server as
    // it would in a terminal window; its process id once tmux lists it.
    int32_t attachClient() {
        // The outer pane has TMUX set, and tmux refuses to attach inside another tmux while it is,
        // so env removes it first.
        tmux(outerSocket, {"new-session", "-d", "-x", "80", "-y", "24",
                           "env -u TMUX /usr/bin/tmux -f /dev/null -S " + socket + " attach -t work"});
        // Attaching is asynchronous. Up to 500 tries 20 ms apart give at least ten seconds before
        // the failure is recorded. That failure does not stop the test, so the caller checks for
        // the returned 0.
        for (int attempt = 0; attempt < 500; ++attempt) {
            const std::string pid = tmux(socket, {"list-clients", "-F", "#{client_pid}"}).output;
            if (!pid.empty()) return std::stoi(pid);
            usleep(20000);
        }
        ADD_FAILURE() << "the client never attached";
        return 0;
    }

    // The agent as the relay reports it: the process running in the pane and its tty.
    AgentSession agentIn(const std::string& pane) {
        AgentSession session("s", {});
        session.tty = show("#{pane_tty}", pane);
        session.pid = std::stoi(show("#{pane_pid}", pane));
        session.termProgram = "tmux";
        return session;
    }
};

TEST_F(TmuxServer, SelectsTheAgentsPaneAndRaisesTheTerminalOfItsClient) {
    const int32_t client = attachClient();
    ASSERT_GT(client, 0);
    const std::string target = show("#{pane_id}", "work:1.0");
    tmux(socket, {"select-window", "-t", "work:0"});
    // Makes sure the agent's pane is not current already; otherwise the checks after focusing
    // would prove nothing.
    ASSERT_NE(show("#{pane_id}"), target);

    MemoryWindowActivation desktop;
    TerminalFocus::focus(agentIn(target), desktop);
    EXPECT_EQ(show("#{pane_id}"), target);
    EXPECT_EQ(show("#{window_index}"), "1");
    ASSERT_EQ(desktop.activations.size(), 1u);
    // The activation carries the client's pid, not the agent's. A pane's process descends from the
    // tmux server, so its ancestry would not lead to the terminal window.
    EXPECT_EQ(desktop.activations.front().pid, client)
        << "the terminal holding the client, found from its pid";
}

TEST_F(TmuxServer, WithoutAClientThePaneIsSelectedAndTheUsualActivationFollows) {
    const std::string target = show("#{pane_id}", "work:1.0");
    // Moves both the active pane and the active window away from the target, so the two checks
    // below cover each selection separately.
    tmux(socket, {"select-pane", "-t", "work:1.1"});
    tmux(socket, {"select-window", "-t", "work:0"});
    const AgentSession session = agentIn(target);

    MemoryWindowActivation desktop;
    TerminalFocus::focus(session, desktop);
    EXPECT_EQ(show("#{pane_id}", "work:1"), target) << "the window's active pane";
    EXPECT_EQ(show("#{window_active}", "work:1"), "1");
    // With no client to raise, the target is the one computed from the session itself, with the
    // agent's own pid.
    EXPECT_EQ(desktop.activations, (std::vector<ActivationTarget>{TerminalFocus::activationTarget(session)}));
}

TEST_F(TmuxServer, ATtyOfNoPaneChangesNothing) {
    tmux(socket, {"select-window", "-t", "work:0"});
    const std::string before = show("#{pane_id}");
    AgentSession session = agentIn("work:1.0");
    session.tty = "/dev/pts/9999";

    MemoryWindowActivation desktop;
    TerminalFocus::focus(session, desktop);
    EXPECT_EQ(show("#{pane_id}"), before);
    EXPECT_EQ(desktop.activations, (std::vector<ActivationTarget>{TerminalFocus::activationTarget(session)}));

    // No tmux at all: the same.
    session.tty = show("#{pane_tty}", "work:1.0");
    // The tty is valid again, so the missing tmux program is the only reason for the pane to stay
    // unselected. The desktop is reused, which makes this the second recorded activation.
    TerminalFocus::focus(session, desktop, TmuxFocus(dir / "no-tmux"));
    EXPECT_EQ(show("#{pane_id}"), before);
    EXPECT_EQ(desktop.activations.size(), 2u);
}

} // namespace
} // namespace quillmet::test
