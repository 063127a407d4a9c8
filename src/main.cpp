/*
 * Handles the launch as an instance client first, and loads the app module into this process only
 * when that yields no exit code.
 */
#include <dlfcn.h>

#include <filesystem>
#include <iostream>

#include "launch/app_module.h"
#include "launch/instance_client.h"

namespace {

// Found beside the program itself, wherever it was started from (the install links it from bin/).
int run_app_module(int argc, char** argv) {
    std::error_code error;
    // The kernel's link names the real file, so a start through a symlink still leads to the
    // module's folder.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::cerr << "veltrox: /proc/self/exe: " << error.message() << '\n';
        return 1;
    }
    const std::filesystem::path module_path = exe.parent_path() / VELTROX_APP_MODULE;
    // RTLD_NOW makes an unresolved function fail here, with a message, not at its first call.
    void* module = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::cerr << "veltrox: " << dlerror() << '\n';
        return 1;
    }
    auto* run_app = reinterpret_cast<decltype(&veltrox_run_app)>(dlsym(module, veltrox::kAppModuleEntry));
    if (!run_app) {
        std::cerr << "veltrox: " << dlerror() << '\n';
        return 1;
    }
    return run_app(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    // An exit code of 0 also returns here: presence is tested, not the value.
    if (auto client_exit = veltrox::run_instance_client(argc, argv)) return *client_exit;
    return run_app_module(argc, argv);
}
