#pragma once
#include <string>

#include <gio/gio.h>

#include "base/bytes.h"
#include "base/result.h"
#include "linux/wayland_grab.h"

namespace veltrox {

// KWin's answer when the app's installed desktop entry does not list the interface.
inline constexpr const char* kKWinNotAuthorizedText =
    "KWin이 화면 캡처를 허락하지 않았습니다: 설치된 veltrox.desktop에 "
    "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2가 있어야 합니다 (cmake --install로 설치하세요)";

// Whether `bus` has KWin's screenshot interface; waits at most `timeout_ms`.
bool kwin_screenshot_offered(GDBusConnection* bus, int timeout_ms);

// One output of KWin, by its name, in its own physical pixels, through org.kde.KWin.ScreenShot2: the raw
// capture layout (width, height as u32 LE, then RGBA rows, alpha 255). Any thread; blocks until read.
Result<Bytes> kwin_capture_screen(GDBusConnection* bus, const std::string& output_name);

// Outputs read through KWin's screenshot interface, one after another on the session bus, placed by
// the Wayland outputs' own geometry.
class KWinScreenshotReader final : public OutputReader {
public:
    Result<std::vector<OutputShot>> read(const std::optional<Rect>& within) override;
};

}  // namespace veltrox
