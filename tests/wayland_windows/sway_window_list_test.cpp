// Other programs' windows from sway's tree, against real windows: places, front-most first, and the ones
// not to list (on a workspace not shown, the app's own).
#include <gtest/gtest.h>

#include <unistd.h>

#include "linux/sway_window_list.h"
#include "sway_session.h"

namespace veltrox {
namespace {

using namespace sway_test;

bool lists(const std::vector<Rect>& windows, const Rect& r) {
    return std::find(windows.begin(), windows.end(), r) != windows.end();
}

TEST(SwayWindowList, ListsOtherWindowsFrontMostFirstWhereTheyAre) {
    const Rect back_at{100, 120, 300, 200}, front_at{250, 200, 320, 180}, right_at{1280 + 40, 60, 200, 150};
    ColourWindow back("list-back", {10, 10, 10}, back_at);
    ColourWindow right("list-right", {20, 20, 20}, right_at);
    ColourWindow front("list-front", {30, 30, 30}, front_at);
    ASSERT_TRUE(back.shown() && right.shown() && front.shown());
    SwayWindowList list;
    std::vector<Rect> windows;
    ASSERT_TRUE(wait_until([&] {
        windows = list.visible_windows();
        return lists(windows, back_at) && lists(windows, front_at) && lists(windows, right_at);
    })) << windows.size();
    auto index = [&](const Rect& r) { return std::find(windows.begin(), windows.end(), r) - windows.begin(); };
    EXPECT_LT(index(front_at), index(back_at));
    EXPECT_EQ(windows.size(), 3u);

    // On a workspace no output shows, a window is not on screen.
    ASSERT_TRUE(swaymsg("[title=\"list-back\"] move container to workspace 9"));
    EXPECT_TRUE(wait_until([&] {
        windows = list.visible_windows();
        return !lists(windows, back_at) && lists(windows, front_at);
    }));
}

TEST(SwayWindowList, LeavesOutTheAppsOwnProcessAndAnswersNothingWithoutSway) {
    Json tree = sway_tree();
    ASSERT_TRUE(tree.is_object());
    ColourWindow other("list-own", {40, 40, 40}, {500, 300, 200, 100});
    ASSERT_TRUE(other.shown());
    // sway places a new window a moment after it is shown.
    std::vector<Rect> all;
    ASSERT_TRUE(wait_until([&] {
        tree = sway_tree();
        all = sway_visible_windows(tree, static_cast<long>(getpid()));
        return lists(all, {500, 300, 200, 100});
    })) << all.size();
    // The same tree as seen from the window's own process lists nothing of it.
    long window_pid = 0;
    std::function<void(const Json&)> find = [&](const Json& node) {
        if (node.value("name", Json()).is_string() && node["name"] == "list-own") window_pid = node.value("pid", 0L);
        for (const char* key : {"nodes", "floating_nodes"})
            if (node.contains(key))
                for (const Json& child : node[key]) find(child);
    };
    find(tree);
    ASSERT_GT(window_pid, 0);
    EXPECT_FALSE(lists(sway_visible_windows(tree, window_pid), {500, 300, 200, 100}));

    EXPECT_TRUE(SwayWindowList(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/no-such-sway.sock").visible_windows().empty());
    EXPECT_TRUE(sway_visible_windows(Json::parse("[1, 2]"), 0).empty());
}

}  // namespace
}  // namespace veltrox
