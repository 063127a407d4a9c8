/*
 * Gives code that talks to WebView2 its interface ids, a counted pointer, a base for objects that
 * WebView2 calls back, and string copies in COM memory. One counting rule ties the parts together:
 * a new object starts with one reference, make_handler passes it to a ComRef, and the object
 * deletes itself when the last reference goes. The ids serve __uuidof in both ComRef::as and
 * ComObject's QueryInterface, so a WebView2 interface used there needs its entry in the list.
 */
#pragma once
// The WebView2 interfaces with the ids mingw's __uuidof needs, and the small COM pieces the web-view
// part is written with: mingw has no WRL.
#include <windows.h>
#include <objbase.h>

#include <WebView2.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// Taken from the MIDL_INTERFACE declarations of WebView2.h.
__CRT_UUID_DECL(ICoreWebView2, 0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e)
__CRT_UUID_DECL(ICoreWebView2_17, 0x702e75d4, 0xfd44, 0x434d, 0x9d, 0x70, 0x1a, 0x68, 0xa6, 0xb1, 0x19, 0x2a)
__CRT_UUID_DECL(ICoreWebView2Controller, 0x4d00c0d1, 0x9434, 0x4eb6, 0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f)
__CRT_UUID_DECL(ICoreWebView2Controller2, 0xc979903e, 0xd4ca, 0x4228, 0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab)
__CRT_UUID_DECL(ICoreWebView2Environment, 0xb96d755e, 0x0319, 0x4e92, 0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc)
__CRT_UUID_DECL(ICoreWebView2Environment12, 0xf503db9b, 0x739f, 0x48dd, 0xb1, 0x51, 0xfd, 0xfc, 0xf2, 0x53, 0xf5, 0x4e)
__CRT_UUID_DECL(ICoreWebView2Settings, 0xe562e4f0, 0xd7fa, 0x43ac, 0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00)
__CRT_UUID_DECL(ICoreWebView2Settings3, 0xfdb5ab74, 0xaf33, 0x4854, 0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba)
__CRT_UUID_DECL(ICoreWebView2EnvironmentOptions, 0x2fde08a8, 0x1e9a, 0x4766, 0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5)
__CRT_UUID_DECL(ICoreWebView2EnvironmentOptions4, 0xac52d13f, 0x0d38, 0x475a, 0x9d, 0xca, 0x87, 0x65, 0x80, 0xd6, 0x79, 0x3e)
__CRT_UUID_DECL(ICoreWebView2CustomSchemeRegistration, 0xd60ac92c, 0x37a6, 0x4b26, 0xa3, 0x9e, 0x95, 0xcf, 0xe5, 0x90, 0x47, 0xbb)
__CRT_UUID_DECL(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d)
__CRT_UUID_DECL(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0x6c4819f3, 0xc9b7, 0x4260, 0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c)
__CRT_UUID_DECL(ICoreWebView2WebResourceRequestedEventHandler, 0xab00b74c, 0x15f1, 0x4646, 0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71)
__CRT_UUID_DECL(ICoreWebView2NavigationStartingEventHandler, 0x9adbe429, 0xf36d, 0x432b, 0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3)
__CRT_UUID_DECL(ICoreWebView2NewWindowRequestedEventHandler, 0xd4c185fe, 0xc81c, 0x4989, 0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51)
__CRT_UUID_DECL(ICoreWebView2ProcessFailedEventHandler, 0x79e0aea4, 0x990b, 0x42d9, 0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1)
__CRT_UUID_DECL(ICoreWebView2WebMessageReceivedEventHandler, 0x57213f19, 0x00e6, 0x49fa, 0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2)
__CRT_UUID_DECL(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 0xb99369f3, 0x9b11, 0x47b5, 0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17)
__CRT_UUID_DECL(ICoreWebView2ExecuteScriptCompletedHandler, 0x49511172, 0xcc67, 0x4bca, 0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc)
__CRT_UUID_DECL(ICoreWebView2WebResourceRequestedEventArgs, 0x453e667f, 0x12c7, 0x49d4, 0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a)
__CRT_UUID_DECL(ICoreWebView2WebResourceRequest, 0x97055cd4, 0x512c, 0x4264, 0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5)
__CRT_UUID_DECL(ICoreWebView2WebResourceResponse, 0xaafcc94f, 0xfa27, 0x48fd, 0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9)
__CRT_UUID_DECL(ICoreWebView2HttpRequestHeaders, 0xe86cac0e, 0x5523, 0x465c, 0xb5, 0x36, 0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60)
__CRT_UUID_DECL(ICoreWebView2HttpHeadersCollectionIterator, 0x0702fc30, 0xf43b, 0x47bb, 0xab, 0x52, 0xa4, 0x2c, 0xb5, 0x52, 0xad, 0x9f)
__CRT_UUID_DECL(ICoreWebView2Deferral, 0xc10e7f7b, 0xb585, 0x46f0, 0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0)
__CRT_UUID_DECL(ICoreWebView2NavigationStartingEventArgs, 0x5b495469, 0xe119, 0x438a, 0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49)
__CRT_UUID_DECL(ICoreWebView2NewWindowRequestedEventArgs, 0x34acb11c, 0xfc37, 0x4418, 0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9)
__CRT_UUID_DECL(ICoreWebView2ProcessFailedEventArgs, 0x8155a9a4, 0x1474, 0x4a86, 0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca)
__CRT_UUID_DECL(ICoreWebView2WebMessageReceivedEventArgs, 0x0f99a40c, 0xe962, 0x4207, 0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49)
__CRT_UUID_DECL(ICoreWebView2_3, 0xa0d6df20, 0x3b92, 0x416d, 0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57)
__CRT_UUID_DECL(ICoreWebView2SharedBuffer, 0xb747a495, 0x0c6f, 0x449e, 0x97, 0xb8, 0x2f, 0x81, 0xe9, 0xd6, 0xab, 0x43)

namespace veltrox {

// One counted reference to a COM object.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    // Implicit, so that nullptr can be returned or assigned where a ComRef is expected.
    ComRef(std::nullptr_t) {}
    // Takes a reference the caller already holds.
    static ComRef adopt(T* raw) {
        // The count is left alone; the reference passes to ref, whose destructor will release it.
        ComRef ref;
        ref.raw_ = raw;
        return ref;
    }
    // Adds a reference of its own.
    static ComRef share(T* raw) {
        if (raw) raw->AddRef();
        return adopt(raw);
    }
    ComRef(const ComRef& other) : raw_(other.raw_) {
        if (raw_) raw_->AddRef();
    }
    ComRef(ComRef&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
    // Taking other by value makes the copy or move at the call. After the swap it holds the old
    // pointer and releases it on the way out, which also covers assigning a ref to itself.
    ComRef& operator=(ComRef other) noexcept {
        std::swap(raw_, other.raw_);
        return *this;
    }
    ~ComRef() { reset(); }

    void reset() {
        // raw_ is emptied before Release, since Release may run a destructor that comes back to
        // this ref.
        if (auto* raw = std::exchange(raw_, nullptr)) raw->Release();
    }
    T* get() const { return raw_; }
    T* operator->() const { return raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    // For out-parameters: whatever was held is let go first.
    T** put() {
        // Without this the callee would write over a held pointer and its reference would leak.
        // The pointer it stores must come with a reference, which this ref then owns.
        reset();
        return &raw_;
    }
    // The same object through another of its interfaces; empty where it has none.
    template <typename U>
    ComRef<U> as() const {
        ComRef<U> other;
        // QueryInterface adds the reference that other then owns. The HRESULT is not kept, so
        // callers test the returned ref.
        if (raw_) raw_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(other.put()));
        return other;
    }

private:
    T* raw_ = nullptr;
};

// The reference counting and QueryInterface of an object that the app implements for WebView2.
template <typename... Interfaces>
class ComObject : public Interfaces... {
public:
    // Virtual because Release deletes through this class, and the derived object's members must be
    // destroyed too.
    virtual ~ComObject() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // COM wants the same IUnknown pointer at every query, so it is always reached through the
        // first interface; with several bases a direct cast would be ambiguous. The next line
        // tries each listed interface in turn. One that a listed interface merely inherits from is
        // not found unless it is listed itself.
        if (id == __uuidof(IUnknown)) *out = static_cast<IUnknown*>(static_cast<first_interface*>(this));
        ((*out == nullptr && id == __uuidof(Interfaces) ? (void)(*out = static_cast<Interfaces*>(this)) : (void)0), ...);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local, because the members are gone after the delete.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

private:
    using first_interface = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    // Starts at 1 for the creator, so a new object goes to ComRef::adopt; share would raise it to
    // 2 and the object would never be freed.
    std::atomic<ULONG> references_{1};
};

// A WebView2 handler interface (one Invoke) over a function.
template <typename Interface, typename... Args>
class ComHandler final : public ComObject<Interface> {
public:
    explicit ComHandler(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}
    // An empty function counts as success.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_ ? invoke_(args...) : S_OK; }

private:
    // What the function captures lives until the last Release. Capturing a ComRef to an object
    // that holds this handler would keep both alive.
    std::function<HRESULT(Args...)> invoke_;
};

// type_identity_t keeps the parameter out of deduction, so a lambda converts to the std::function.
// The caller therefore spells out Args, which must match the interface's Invoke exactly or the
// override does not compile.
template <typename Interface, typename... Args>
ComRef<Interface> make_handler(std::type_identity_t<std::function<HRESULT(Args...)>> invoke) {
    return ComRef<Interface>::adopt(new ComHandler<Interface, Args...>(std::move(invoke)));
}

// A string WebView2 handed out with CoTaskMemAlloc, as UTF-16, freed here.
inline std::wstring take_co_string(LPWSTR text) {
    // Copied before the memory is freed; a null pointer gives an empty string, and CoTaskMemFree
    // accepts null.
    std::wstring out = text ? text : L"";
    CoTaskMemFree(text);
    return out;
}

// A copy in CoTaskMemAlloc'd memory, as WebView2 asks of strings the app hands out.
inline LPWSTR co_string(const std::wstring& text) {
    // The extra element is the terminator: abc takes 4 elements, 8 bytes with the 2-byte wchar_t
    // of Windows. The result is null if the allocation fails, and otherwise the receiver has to
    // free it with CoTaskMemFree.
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (out) memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return out;
}

}  // namespace veltrox
