#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "launch/run_veltrox_windows.h"
#include "windows/wide_text.h"

namespace {

bool has_stream(DWORD which) {
    HANDLE stream = GetStdHandle(which);
    return stream != nullptr && stream != INVALID_HANDLE_VALUE;
}

// A windowed program started from a console gets no standard streams; the console's own
// serve the command line's answers and the start-up errors.
void use_parent_console() {
    const bool out = has_stream(STD_OUTPUT_HANDLE);
    const bool err = has_stream(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    use_parent_console();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(veltrox::narrow(argv[i]));
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return veltrox::run_veltrox(argc, pointers.data());
}
