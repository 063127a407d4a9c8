#pragma once
#include <ctime>
#include <filesystem>
#include <optional>
#include <functional>
#include <span>

#include "core/capture_session.h"
#include "core/command_registry.h"
#include "core/poison_lock.h"
#include "core/settings_store.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/known_folders.h"
#include "platform/window_host.h"

namespace veltrox {

inline constexpr const char* kConvertFailedPrefix = "이미지를 변환하지 못했습니다: ";
inline constexpr const char* kSaveFailedPrefix = "저장하지 못했습니다: ";
inline constexpr const char* kFolderCreateFailedPrefix = "저장 폴더를 만들지 못했습니다: ";
inline constexpr const char* kAutoSaveFailedPrefix = "자동 저장 실패: ";

struct OutputDeps {
    SettingsStore& settings;
    CaptureSession& capture;
    WindowHost& host;
    Clipboard& clipboard;
    Dialogs& dialogs;
    KnownFolders* folders = nullptr;
    std::function<std::tm()> now;  // empty: the local time
};

// Results leaving the program: clipboard, save dialog, quick save, automatic save.
class Output {
public:
    explicit Output(OutputDeps deps);
    void register_commands(CommandRegistry& commands);

    // After a copy, a pin or a scroll capture; failures are only a diagnostic line.
    void auto_save_image(std::span<const uint8_t> png);

private:
    OverlayAnswer copy_image(const Call& call);
    Result<Bytes> frozen_box_png(const std::string& label, const RawBody& body);
    OverlayAnswer save_image(const Call& call);
    OverlayAnswer quick_save_image(const Call& call);
    Answer copy_text(const Call& call);
    std::tm now() const;
    void show_overlays_again(const std::string& sender);

    OutputDeps deps_;
    // The folder the last save-as went to, where the next one opens.
    PoisonLock<std::optional<std::filesystem::path>> save_folder_;
};

}  // namespace veltrox
