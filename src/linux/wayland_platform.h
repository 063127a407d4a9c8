#pragma once
#include <filesystem>
#include <memory>

#include "linux/wayland_features.h"
#include "platform/platform.h"

namespace veltrox {

// The facilities that depend on the display server, for a Wayland display: chosen from what the
// compositor and the portal offer, with one diagnostic line naming each path taken.
void add_wayland_backends(Platform& platform, const std::filesystem::path& webext_dir);

}  // namespace veltrox
