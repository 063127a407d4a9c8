#pragma once
#include <filesystem>
#include <functional>

#include "base/result.h"
#include "windows/webview2_com.h"
#include "windows/webview2_loader.h"

namespace veltrox {

// The one environment every view of the app shares (one browser process): the app's scheme registered
// as secure for the app's own origin alone. `done` runs on the calling thread's message loop.
using EnvironmentReady = std::function<void(Result<ComRef<ICoreWebView2Environment>>)>;
Status create_webview2_environment(const WebView2Loader& loader, const std::filesystem::path& user_data_folder,
                                   EnvironmentReady done);

// Where the engine keeps its profile: the user's local application data, never beside the program,
// which may not be writable.
Result<std::filesystem::path> webview2_user_data_folder();

// The text for a failed WebView2 call.
std::string webview2_error_text(const char* what, HRESULT result);

}  // namespace veltrox
