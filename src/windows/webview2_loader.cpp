#include "windows/webview2_loader.h"

#include <objbase.h>

#include "windows/own_executable.h"
#include "windows/win32_error_text.h"

namespace veltrox {

namespace {

constexpr const wchar_t* kLoaderName = L"WebView2Loader.dll";

std::filesystem::path program_folder() { return own_executable().parent_path(); }

std::string hresult_text(HRESULT result) {
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return win32_error_text(static_cast<DWORD>(result)) + " (" + code + ")";
}

}  // namespace

Result<WebView2Loader> WebView2Loader::load(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kLoaderName;
    // Only this exact file: never one that the search path would find elsewhere.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        const DWORD error = GetLastError();
        if (error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return fail(kWebView2LoaderMissingText);
        return fail(std::string(kWebView2LoaderMissingText) + " (" + win32_error_text(error) + ")");
    }
    WebView2Loader loader;
    loader.module_ = module;
    loader.create_ =
        reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
    loader.version_ =
        reinterpret_cast<BrowserVersion>(reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
    if (!loader.create_ || !loader.version_) {
        FreeLibrary(module);
        return fail(std::string(kWebView2LoaderMissingText) + " (WebView2Loader.dll이 올바르지 않습니다)");
    }
    return loader;
}

Result<WebView2Loader> WebView2Loader::load_beside_program() { return load(program_folder()); }

Result<std::wstring> WebView2Loader::runtime_version() const {
    LPWSTR version = nullptr;
    const HRESULT result = version_(nullptr, &version);
    // Older loaders answer success with no version when nothing is installed.
    if (FAILED(result) || !version || !*version) {
        if (version) CoTaskMemFree(version);
        if (FAILED(result) && result != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
            return fail(std::string(kWebView2RuntimeMissingText) + " (" + hresult_text(result) + ")");
        return fail(kWebView2RuntimeMissingText);
    }
    std::wstring text(version);
    CoTaskMemFree(version);
    return text;
}

Status webview2_runtime_check(const std::filesystem::path& folder) {
    auto loader = WebView2Loader::load(folder);
    if (!loader) return fail(loader.error());
    auto version = loader->runtime_version();
    if (!version) return fail(version.error());
    return {};
}

Status webview2_runtime_check() { return webview2_runtime_check(program_folder()); }

}  // namespace veltrox
