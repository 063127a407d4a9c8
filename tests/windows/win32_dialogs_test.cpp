/*
 * Drives the real save and folder dialogs with synthetic keys and checks the path they answer. A
 * dialog call blocks until the user is done, so OpenDialog runs it on another thread, finds the
 * window on the UI thread and leaves the test free to type. The test then collects the result
 * through answer(), while the destructor closes a dialog whose answer was never taken.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "fakes/temp_dir.h"
#include "running_ui_thread.h"
#include "synthetic_input.h"
#include "test_window.h"
#include "windows/win32_dialogs.h"

namespace veltrox {
namespace {

using Answer = Result<std::optional<std::filesystem::path>>;

// The dialog as a visible window of the UI thread, or null.
HWND shown_dialog(DWORD ui_thread) {
    HWND found = nullptr;
    // The callback has no captures, so the result travels through the LPARAM. Returning FALSE ends
    // the search at the first match.
    EnumThreadWindows(
        ui_thread,
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t class_name[16] = {};
            GetClassNameW(window, class_name, 16);
            // #32770 is the window class of system dialogs. Invisible windows are passed over, so
            // a dialog still being built is not reported yet.
            if (!IsWindowVisible(window) || std::wstring(class_name) != L"#32770") return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring title_of(HWND window) {
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    return title;
}

// Opens a dialog from a thread of its own, as the app's command threads do, and waits for its window.
class OpenDialog {
public:
    // std::launch::async forces a real thread; a deferred call would not start until answer(), and
    // no window would ever show.
    OpenDialog(RunningUiThread& ui, std::function<Answer()> open)
        : ui_thread_(ui.thread_id()), answer_(std::async(std::launch::async, open)) {
        pump_until([&] { return (window_ = shown_dialog(ui_thread_)) != nullptr; });
        // The window may still be null here, which is why the tests assert on window() before
        // typing: keys go to whatever is in front.
        if (window_) SetForegroundWindow(window_);
    }
    // A test that failed half-way leaves no dialog for the UI thread to wait on forever.
    ~OpenDialog() {
        // answer() has already taken the result, so the dialog is gone.
        if (!answer_.valid()) return;
        pump_until([&] {
            // Posted again on each round, since the dialog may appear only after the first look.
            // Posting does not wait for the UI thread.
            if (HWND left = shown_dialog(ui_thread_)) PostMessageW(left, WM_CLOSE, 0, 0);
            return answer_.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
    }
    HWND window() const { return window_; }
    // Blocks until the dialog closes, and can be called once: get() leaves the future invalid,
    // which the destructor relies on.
    Answer answer() { return answer_.get(); }

private:
    DWORD ui_thread_;
    std::future<Answer> answer_;
    HWND window_ = nullptr;
};

SaveDialogOptions png_options(const std::filesystem::path& folder) {
    return {"veltrox_20270104_120000.png", folder, "PNG", "*.png"};
}

TEST(Win32Dialogs, SaveAnswersTheNameGivenInTheFolderWithTheDefaultExtension) {
    const struct {
        const wchar_t* typed;  // replaces the suggested name; null keeps it
        const char* answered;
    } cases[] = {
        {nullptr, "veltrox_20270104_120000.png"},
        {L"다른 이름", "다른 이름.png"},
        {L"already.png", "already.png"},
    };
    TempDir folder;
    RunningUiThread ui;
    Win32Dialogs dialogs(ui.ui());
    for (const auto& c : cases) {
        OpenDialog dialog(ui, [&] { return dialogs.save_file(png_options(folder.path())); });
        ASSERT_TRUE(dialog.window()) << c.answered;
        // The app's other windows are still served while the dialog waits.
        EXPECT_EQ(ui.ui().call([] { return 7; }), 7);
        if (c.typed) {
            // Home, then Shift+End, selects the whole suggested name, so the typed text replaces
            // it instead of being added.
            tap_keys({VK_HOME});
            tap_keys({VK_SHIFT, VK_END});
            type_text(c.typed);
        }
        tap_keys({VK_RETURN});
        Answer answer = dialog.answer();
        ASSERT_TRUE(answer) << answer.error();
        // On Windows a path made from plain char is read in the system code page; u8path takes the
        // Korean name as UTF-8.
        EXPECT_EQ(*answer, folder.path() / std::filesystem::u8path(c.answered));
    }
}

TEST(Win32Dialogs, EscapeCancelsEitherDialogToNoPath) {
    TempDir folder;
    RunningUiThread ui;
    Win32Dialogs dialogs(ui.ui());
    const std::function<Answer()> opens[] = {
        [&] { return dialogs.save_file(png_options(folder.path())); },
        [&] { return dialogs.pick_folder(""); },
    };
    // Each dialog is destroyed before the next opens, so shown_dialog cannot pick up the earlier
    // one.
    for (const auto& open : opens) {
        OpenDialog dialog(ui, open);
        ASSERT_TRUE(dialog.window());
        tap_keys({VK_ESCAPE});
        Answer answer = dialog.answer();
        ASSERT_TRUE(answer) << answer.error();
        // Cancelling is a success without a path, distinct from an error.
        EXPECT_EQ(*answer, std::nullopt);
    }
}

TEST(Win32Dialogs, TheFolderPickerShowsItsTitleAndAnswersTheFolderTyped) {
    TempDir folder;
    RunningUiThread ui;
    Win32Dialogs dialogs(ui.ui());
    OpenDialog dialog(ui, [&] { return dialogs.pick_folder("저장 폴더 고르기"); });
    ASSERT_TRUE(dialog.window());
    EXPECT_EQ(title_of(dialog.window()), L"저장 폴더 고르기");
    type_text(folder.path().wstring());
    tap_keys({VK_RETURN});
    Answer answer = dialog.answer();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, folder.path());
}

}  // namespace
}  // namespace veltrox
