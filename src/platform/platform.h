#pragma once
#include <memory>

#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/hotkeys.h"
#include "platform/input.h"
#include "platform/instance_channel.h"
#include "platform/known_folders.h"
#include "platform/process_runner.h"
#include "platform/screen_curtain.h"
#include "platform/screen_grab.h"
#include "platform/tray.h"
#include "platform/window_host.h"
#include "platform/window_list.h"

namespace veltrox {

// The backend set the core runs on. Facilities not built yet stay empty.
struct Platform {
    std::unique_ptr<WindowHost> window_host;
    std::unique_ptr<InstanceChannel> instance;
    std::unique_ptr<ScreenGrab> screen_grab;
    std::unique_ptr<ScreenCurtain> curtain;
    std::unique_ptr<WindowList> window_list;
    std::unique_ptr<Input> input;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<HotkeyRegistrar> hotkeys;
    std::unique_ptr<Tray> tray;
    std::unique_ptr<Autostart> autostart;
    std::unique_ptr<KnownFolders> known_folders;
    std::unique_ptr<ProcessRunner> process_runner;
    // No registrar and none to be had: the user binds the command line's requests in the desktop's own settings.
    bool desktop_binds_keys = false;
};

}  // namespace veltrox
