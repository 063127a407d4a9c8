#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veltrox {

// A top-level popup the test owns, painted from a pixel buffer of its own size (BGRA).
class TestWindow {
public:
    TestWindow(RECT where, std::vector<uint32_t> pixels, DWORD style = WS_POPUP | WS_VISIBLE, DWORD ex_style = WS_EX_TOPMOST,
               const wchar_t* title = L"veltrox test", const wchar_t* class_name = nullptr);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND handle() const { return window_; }
    // Sees every message the window gets, before its own handling.
    std::function<void(UINT message, WPARAM w, LPARAM l)> observer;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    HWND window_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};

// Handles every message waiting for this thread's windows.
void pump_messages();

// Handles messages until `done` holds; false when it still does not after ten seconds.
bool pump_until(const std::function<bool()>& done);

// A pattern in which no two nearby pixels are equal, so an offset or a swapped channel shows.
std::vector<uint32_t> test_pattern(int width, int height, uint32_t seed);

}  // namespace veltrox
