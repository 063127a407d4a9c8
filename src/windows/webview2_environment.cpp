#include "windows/webview2_environment.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <vector>

#include "platform/app_scheme_rules.h"
#include "windows/wide_text.h"
#include "windows/win32_error_text.h"

namespace veltrox {

namespace {

// The SDK's own runtime version: the oldest runtime this build's interfaces were made for.
constexpr const wchar_t* kTargetBrowserVersion = L"156.0.4314.35";

class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
public:
    SchemeRegistration(std::wstring name, std::vector<std::wstring> origins)
        : name_(std::move(name)), origins_(std::move(origins)) {}

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
        if (!name) return E_POINTER;
        *name = co_string(name_);
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
        if (!secure) return E_POINTER;
        *secure = secure_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) override {
        secure_ = secure;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (!count || !origins) return E_POINTER;
        *count = 0;
        *origins = nullptr;
        if (origins_.empty()) return S_OK;
        auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
        if (!list) return E_OUTOFMEMORY;
        for (size_t i = 0; i < origins_.size(); ++i) list[i] = co_string(origins_[i]);
        *count = static_cast<UINT32>(origins_.size());
        *origins = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
        if (count && !origins) return E_POINTER;
        origins_.assign(origins, origins + count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
        if (!has) return E_POINTER;
        *has = has_authority_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has) override {
        has_authority_ = has;
        return S_OK;
    }

private:
    std::wstring name_;
    std::vector<std::wstring> origins_;
    BOOL secure_ = TRUE;
    BOOL has_authority_ = TRUE;
};

class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
public:
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return give(arguments_, value); }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override { return keep(arguments_, value); }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return keep(language_, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return give(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return keep(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (!count || !registrations) return E_POINTER;
        *count = 0;
        *registrations = nullptr;
        if (schemes_.empty()) return S_OK;
        auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (!list) return E_OUTOFMEMORY;
        for (size_t i = 0; i < schemes_.size(); ++i) {
            list[i] = schemes_[i].get();
            list[i]->AddRef();
        }
        *count = static_cast<UINT32>(schemes_.size());
        *registrations = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
        if (count && !registrations) return E_POINTER;
        schemes_.clear();
        for (UINT32 i = 0; i < count; ++i) schemes_.push_back(ComRef<ICoreWebView2CustomSchemeRegistration>::share(registrations[i]));
        return S_OK;
    }

private:
    static HRESULT give(const std::wstring& text, LPWSTR* value) {
        if (!value) return E_POINTER;
        *value = co_string(text);
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT keep(std::wstring& text, LPCWSTR value) {
        text = value ? value : L"";
        return S_OK;
    }

    std::wstring arguments_;
    std::wstring language_;
    std::wstring target_version_ = kTargetBrowserVersion;
    std::vector<ComRef<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

std::string webview2_error_text(const char* what, HRESULT result) {
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(what) + ": " + win32_error_text(static_cast<DWORD>(result)) + " (" + code + ")";
}

Result<std::filesystem::path> webview2_user_data_folder() {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
    if (FAILED(result)) {
        CoTaskMemFree(path);
        return fail(webview2_error_text("SHGetKnownFolderPath", result));
    }
    std::filesystem::path folder = std::filesystem::path(take_co_string(path)) / L"veltrox" / L"WebView2";
    return folder;
}

Status create_webview2_environment(const WebView2Loader& loader, const std::filesystem::path& user_data_folder,
                                   EnvironmentReady done) {
    auto options = ComRef<EnvironmentOptions>::adopt(new EnvironmentOptions);
    // Pages of the app's origin, and no other, may use the scheme; it counts as secure, like https.
    const std::wstring origin = widen(std::string(kAppOrigin.substr(0, kAppOrigin.size() - 1)));
    auto scheme = ComRef<ICoreWebView2CustomSchemeRegistration>::adopt(
        new SchemeRegistration(widen(kAppScheme), {origin}));
    ICoreWebView2CustomSchemeRegistration* schemes[] = {scheme.get()};
    options->SetCustomSchemeRegistrations(1, schemes);

    auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                ICoreWebView2Environment*>(
        [done = std::move(done)](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            if (FAILED(result) || !environment)
                done(fail(webview2_error_text("CreateCoreWebView2EnvironmentWithOptions", FAILED(result) ? result : E_FAIL)));
            else
                done(ComRef<ICoreWebView2Environment>::share(environment));
            return S_OK;
        });
    const HRESULT started = loader.create_environment()(nullptr, user_data_folder.c_str(),
                                                        static_cast<ICoreWebView2EnvironmentOptions*>(options.get()),
                                                        handler.get());
    if (FAILED(started)) return fail(webview2_error_text("CreateCoreWebView2EnvironmentWithOptions", started));
    return {};
}

}  // namespace veltrox
