#pragma once
#include <string>
#include <vector>

#include "base/json.h"
#include "base/rect.h"
#include "platform/window_list.h"

namespace veltrox {

// Other programs' windows as sway's tree lists them (`get_tree` over the socket in SWAYSOCK); empty where
// there is no such socket, as on every other Wayland desktop.
class SwayWindowList final : public WindowList {
public:
    // `socket_path` empty: the one named by SWAYSOCK when asked.
    explicit SwayWindowList(std::string socket_path = {});
    std::vector<Rect> visible_windows() override;

private:
    std::string socket_path_;
};

// The visible windows of a `get_tree` answer not of process `own_pid`, front-most first, in global
// physical pixels: each output's layout position and size times its scale, the first output's at (0, 0).
std::vector<Rect> sway_visible_windows(const Json& tree, long own_pid);

}  // namespace veltrox
