#pragma once
#include <windows.h>

#include <filesystem>

#include "base/result.h"

struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace veltrox {

// What the user reads when the web views cannot start: no loader beside the program, or no runtime.
inline constexpr const char* kWebView2LoaderMissingText =
    "WebView2Loader.dll을 찾을 수 없습니다. veltrox.exe와 같은 폴더에 있어야 하니 받은 압축 파일을 다시 풀어 주세요.";
inline constexpr const char* kWebView2RuntimeMissingText =
    "Microsoft Edge WebView2 런타임이 없습니다. Windows 10과 11에는 기본으로 들어 있으며, 없으면 Microsoft에서 "
    "\"WebView2 Runtime\"을 내려받아 설치한 뒤 다시 실행하세요.";

// The two entry points the app takes from WebView2Loader.dll, loaded at run time so that a missing
// loader is a message, not a start-up failure of the whole program.
class WebView2Loader {
public:
    using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                       ICoreWebView2EnvironmentOptions* options,
                                                       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);
    using BrowserVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

    // The loader in `folder`.
    static Result<WebView2Loader> load(const std::filesystem::path& folder);
    // The loader beside the running program.
    static Result<WebView2Loader> load_beside_program();

    // The installed runtime's version, or why there is none.
    Result<std::wstring> runtime_version() const;
    CreateEnvironment create_environment() const { return create_; }

private:
    HMODULE module_ = nullptr;  // kept loaded for the life of the process
    CreateEnvironment create_ = nullptr;
    BrowserVersion version_ = nullptr;
};

// The loader in `folder` and a runtime it finds; the error is the text to show the user.
Status webview2_runtime_check(const std::filesystem::path& folder);
// The same for the loader beside the running program: what start-up asks before anything else.
Status webview2_runtime_check();

}  // namespace veltrox
