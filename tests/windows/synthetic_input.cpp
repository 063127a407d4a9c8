#include "synthetic_input.h"

namespace veltrox {

namespace {

INPUT key_input(WORD virtual_key, WORD unicode, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.wScan = unicode ? unicode : static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags;
    return input;
}

void send(std::vector<INPUT> inputs) { SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)); }

}  // namespace

void press_keys(const std::vector<WORD>& virtual_keys) {
    std::vector<INPUT> inputs;
    for (WORD key : virtual_keys) inputs.push_back(key_input(key, 0, 0));
    send(inputs);
}

void release_keys(const std::vector<WORD>& virtual_keys) {
    std::vector<INPUT> inputs;
    for (auto key = virtual_keys.rbegin(); key != virtual_keys.rend(); ++key)
        inputs.push_back(key_input(*key, 0, KEYEVENTF_KEYUP));
    send(inputs);
}

void tap_keys(const std::vector<WORD>& virtual_keys) {
    press_keys(virtual_keys);
    release_keys(virtual_keys);
}

void type_text(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (wchar_t c : text) {
        inputs.push_back(key_input(0, c, KEYEVENTF_UNICODE));
        inputs.push_back(key_input(0, c, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    send(inputs);
}

void click_at(POINT at, bool right_button) {
    // The move in the same input as the buttons, so nothing can come between them.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT move{}, down{}, up{};
    move.type = down.type = up.type = INPUT_MOUSE;
    move.mi.dx = MulDiv(at.x - left, 65535, width - 1);
    move.mi.dy = MulDiv(at.y - top, 65535, height - 1);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    down.mi.dwFlags = right_button ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    up.mi.dwFlags = right_button ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    send({move, down, up});
}

}  // namespace veltrox
