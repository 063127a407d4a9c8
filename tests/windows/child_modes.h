#pragma once

namespace veltrox {

// The modes in which the test program runs as a child of the process-runner tests.
inline constexpr const char* kChildEchoArgs = "--child-echo-args";  // argv, each closed by a NUL
inline constexpr const char* kChildCat = "--child-cat";            // stdin to stdout, 1 MiB to stderr
inline constexpr const char* kChildEnv = "--child-env";            // one variable's value or "<unset>"
inline constexpr const char* kChildWindows = "--child-windows";  // test windows until stdin closes
inline constexpr const char* kChildHang = "--child-hang";  // its process id on stdout, then never ends
// Starts a hanging child that keeps this one's streams, prints that child's process id, and ends.
inline constexpr const char* kChildLeaveHanging = "--child-leave-hanging";
inline constexpr int kChildCatExit = 7;

}  // namespace veltrox
