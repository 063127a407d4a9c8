#pragma once

namespace veltrox {

// The modes in which the test program runs as a child of the process-runner tests.
inline constexpr const char* kChildEchoArgs = "--child-echo-args";  // argv, each closed by a NUL
inline constexpr const char* kChildCat = "--child-cat";            // stdin to stdout, 1 MiB to stderr
inline constexpr const char* kChildEnv = "--child-env";            // one variable's value or "<unset>"
inline constexpr const char* kChildWindows = "--child-windows";  // test windows until stdin closes
inline constexpr const char* kChildClaim = "--child-claim";  // claims a pipe name: "claimed" or "refused", held until stdin closes
inline constexpr const char* kChildPutDib = "--child-put-dib";  // a CF_DIB on the clipboard, then exit
inline constexpr const char* kChildHoldClipboard = "--child-hold-clipboard";  // open until stdin closes
inline constexpr const char* kChildHang = "--child-hang";  // its process id on stdout, then never ends
// Starts a hanging child that keeps this one's streams, prints that child's process id, and ends.
inline constexpr const char* kChildLeaveHanging = "--child-leave-hanging";
// Holds one hotkey (modifier bits and virtual key as decimal arguments), says "held" or
// "refused", and keeps it until stdin closes.
inline constexpr const char* kChildHoldHotkey = "--child-hold-hotkey";
inline constexpr int kChildCatExit = 7;

int put_dib_on_clipboard();
int hold_clipboard();

}  // namespace veltrox
