#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "child_modes.h"
#include "windows/wide_text.h"

namespace {

void write_out(HANDLE stream, const std::string& bytes) {
    DWORD written = 0;
    for (size_t done = 0; done < bytes.size(); done += written) {
        if (!WriteFile(stream, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) return;
    }
}

// The test program started again as a child by the process-runner tests.
int run_child(const std::string& mode, int argc, wchar_t** argv) {
    if (mode == veltrox::kChildEchoArgs) {
        std::string out;
        for (int i = 0; i < argc; ++i) out += veltrox::narrow(argv[i]) + '\0';
        write_out(GetStdHandle(STD_OUTPUT_HANDLE), out);
        return 0;
    }
    if (mode == veltrox::kChildCat) {
        // Standard error fills well past a pipe's buffer while standard input is still coming.
        write_out(GetStdHandle(STD_ERROR_HANDLE), std::string(1 << 20, 'e'));
        std::string in;
        char buffer[65536];
        DWORD n = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) in.append(buffer, n);
        write_out(GetStdHandle(STD_OUTPUT_HANDLE), in);
        return veltrox::kChildCatExit;
    }
    if (mode == veltrox::kChildEnv && argc > 2) {
        wchar_t value[4096];
        const DWORD length = GetEnvironmentVariableW(argv[2], value, 4096);
        write_out(GetStdHandle(STD_OUTPUT_HANDLE), length ? veltrox::narrow(std::wstring(value, length)) : "<unset>");
        return 0;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int wide_count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
    if (wide_count > 1) {
        const std::string mode = veltrox::narrow(wide[1]);
        if (mode.starts_with("--child-")) return run_child(mode, wide_count, wide);
    }
    LocalFree(wide);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
