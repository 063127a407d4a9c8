/*
 * Starts the command-line tools that look at and steer the running sway, and keeps a coloured test
 * window alive in a child process. Pixels, keys, sway commands and the tree all go through run(),
 * which waits for the tool to end and reports failure as an empty optional. The window is placed
 * by repeated sway commands until the tree confirms the place, and its presses come back through a
 * file that its process writes.
 */
#include "sway_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "linux/sway_window_list.h"

extern char** environ;

namespace veltrox::sway_test {

std::optional<std::string> run(const std::vector<std::string>& argv) {
    int out[2];
    // Close-on-exec, so nothing the command leaves running holds the pipe open but its own output.
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made on descriptor 1 does not inherit close-on-exec, so the command keeps it as its
    // standard output.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our own write end must go before the read loop, or the loop would never see the end of the
    // output. Reading to the end comes before waitpid, because a command that fills the pipe would
    // otherwise block for good.
    close(out[1]);
    std::string text;
    char buffer[65536];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(out[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

std::optional<Rgb> screen_pixel(int x, int y) {
    auto ppm = run({"grim", "-g", std::to_string(x) + "," + std::to_string(y) + " 1x1", "-t", "ppm", "-"});
    // "P6\n1 1\n255\n" and three bytes.
    if (!ppm || ppm->size() < 3 || !ppm->starts_with("P6")) return std::nullopt;
    const std::string& p = *ppm;
    return Rgb{uint8_t(p[p.size() - 3]), uint8_t(p[p.size() - 2]), uint8_t(p[p.size() - 1])};
}

bool swaymsg(const std::string& command) { return run({"swaymsg", command}).has_value(); }

Json sway_tree() {
    auto text = run({"swaymsg", "-r", "-t", "get_tree"});
    // Text that is not JSON gives a discarded value instead of an exception. Like the null for a
    // failed command it is not an object, so has_title() finds nothing in it.
    return text ? Json::parse(*text, nullptr, false) : Json();
}

bool type_key(const std::string& key) { return run({"wtype", "-k", key}).has_value(); }

namespace {

std::string source_dir() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/'));
}

// Searches depth first through tiled and floating children alike, for an exact match of the title.
bool has_title(const Json& node, const std::string& title) {
    if (node.is_object() && node.value("name", Json()).is_string() && node["name"] == title) return true;
    for (const char* key : {"nodes", "floating_nodes"})
        if (node.is_object() && node.contains(key))
            for (const Json& child : node[key])
                if (has_title(child, title)) return true;
    return false;
}

}  // namespace

// On failure the constructor returns early and shown() stays false, so tests check that before
// they use the window. An old press file is removed first, so counting starts from zero.
ColourWindow::ColourWindow(const std::string& title, Rgb colour, Rect at) : title_(title) {
    presses_file_ = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + title + ".presses";
    std::remove(presses_file_.c_str());
    const std::string script = source_dir() + "/colour_window.py";
    const std::string rgb = std::to_string(colour.r) + "," + std::to_string(colour.g) + "," + std::to_string(colour.b);
    std::vector<std::string> argv = {"/usr/bin/python3", script, title, rgb, presses_file_};
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) return;
    if (!wait_until([&] { return has_title(sway_tree(), title_); }, 10000ms)) return;
    const std::string criteria = "[title=\"" + title_ + "\"] ";
    // Asked again until the tree shows it there: a window still answering its first configure may keep its own size.
    shown_ = wait_until([&] {
        swaymsg(criteria + "floating enable");
        swaymsg(criteria + "resize set " + std::to_string(at.w) + " " + std::to_string(at.h));
        swaymsg(criteria + "move absolute position " + std::to_string(at.x) + " " + std::to_string(at.y));
        const std::vector<Rect> placed = sway_visible_windows(sway_tree(), 0);
        return std::find(placed.begin(), placed.end(), at) != placed.end();
    }, 10000ms);
    swaymsg(criteria + "focus");
}

// Waits until the title has left the tree, so that a later window of the same title is not
// mistaken for this one.
ColourWindow::~ColourWindow() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    wait_until([&] { return !has_title(sway_tree(), title_); });
    std::remove(presses_file_.c_str());
}

// Gives 0 while the file does not exist yet.
int ColourWindow::presses() const {
    std::ifstream in(presses_file_);
    int count = 0;
    in >> count;
    return count;
}

}  // namespace veltrox::sway_test
