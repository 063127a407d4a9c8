// Feeds every file of the given folders (or the given files) to a fuzz target once, so the
// checked-in corpora run as regression tests with any compiler.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

// Defined by the fuzz target this main is linked with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Present only in sanitizer builds.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// A fixed buffer, because a handler running after a crash must not allocate. Longer paths are cut
// to 4095 bytes.
char current_input[4096];

// Names the input that brought the run down; async-signal-safe.
void say_current_input() {
    // The size leaves out the closing NUL. The odd (void)! discards the result of write even where
    // the compiler warns about ignoring it.
    const char lead[] = "replay: failing input: ";
    (void)!write(STDERR_FILENO, lead, sizeof lead - 1);
    (void)!write(STDERR_FILENO, current_input, std::strlen(current_input));
    (void)!write(STDERR_FILENO, "\n", 1);
}

// Puts the default action back and raises again, so the process still dies of the signal and the
// caller sees a failure.
void on_abort(int signal) {
    say_current_input();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Folders are searched at every depth. Other paths pass through unchecked, so a missing file is
// reported when main opens it.
std::vector<std::filesystem::path> inputs_of(const std::vector<std::filesystem::path>& arguments) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& argument : arguments) {
        if (!std::filesystem::is_directory(argument)) {
            inputs.push_back(argument);
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argument))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    // A weak function that no library defines has a null address, so this is skipped without a
    // sanitizer.
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(say_current_input);
    std::signal(SIGABRT, on_abort);
    const auto inputs = inputs_of({argv + 1, argv + argc});
    // Counted as a failure, or an empty corpus folder would pass as a good run.
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no inputs\n", argv[0]);
        return 1;
    }
    for (const auto& input : inputs) {
        // Set before the target runs, so the handlers name this input and not the one before.
        std::snprintf(current_input, sizeof current_input, "%s", input.c_str());
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
            return 1;
        }
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%s: %zu inputs replayed\n", std::filesystem::path(argv[0]).filename().c_str(), inputs.size());
    return 0;
}
