/*
 * Shows the shell's save and folder dialogs and turns each outcome into a path, an empty answer
 * for a cancel, or an error text. Both public methods run their whole body through ui_.call,
 * because the COM apartment joined in the constructor belongs to that thread. Each creates its
 * dialog, sets options before anything else, then hands over to show, which blocks until the user
 * is done. The result of joining COM is kept in com_; if it failed, every request answers with
 * that error and the destructor undoes nothing.
 */
#include "windows/win32_dialogs.h"

#include <objbase.h>
#include <shobjidl.h>

#include "windows/wide_text.h"
#include "windows/win32_error_text.h"

namespace veltrox {

namespace {

using Chosen = std::optional<std::filesystem::path>;

// Holds one COM reference.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (p_) p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // Hands out the raw slot without releasing what it holds, so call it only on an empty
    // reference; a second use would leak the first object.
    T** put() { return &p_; }
    void** put_void() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

std::string dialog_error(HRESULT result) {
    return "대화 상자를 열지 못했습니다: " + win32_error_text(static_cast<DWORD>(result));
}

// "*.png" gives "png": the extension the dialog adds to a name typed without one.
std::wstring default_extension(const std::string& pattern) {
    // Only the first pattern of a list counts: "*.png;*.jpg" is cut to "*.png", whose last dot is
    // at 1, giving "png". "*.*" has a wildcard after the dot and "*" has no dot, so both give an
    // empty string and no extension is set.
    std::wstring first = widen(pattern.substr(0, pattern.find(';')));
    const size_t dot = first.rfind(L'.');
    if (dot == std::wstring::npos || first.find_first_of(L"*?", dot) != std::wstring::npos) return {};
    return first.substr(dot + 1);
}

// First, before anything else is set: the options reset the title of a folder picker.
HRESULT add_options(IFileDialog* dialog, FILEOPENDIALOGOPTIONS wanted) {
    FILEOPENDIALOGOPTIONS options = 0;
    HRESULT result = dialog->GetOptions(&options);
    // The wanted flags are added to the dialog's own defaults; setting them alone would drop those
    // defaults.
    if (SUCCEEDED(result)) result = dialog->SetOptions(options | wanted | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    return result;
}

// Shows the dialog and answers its file-system path, or nothing when the user cancelled.
Result<Chosen> show(IFileDialog* dialog) {
    HRESULT result = dialog->Show(nullptr);
    // A cancel arrives as a failure code too, so it must be told apart before the FAILED test or
    // it would be reported as an error.
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Chosen{};
    if (FAILED(result)) return fail(dialog_error(result));
    ComRef<IShellItem> item;
    wchar_t* path = nullptr;
    result = dialog->GetResult(item.put());
    if (SUCCEEDED(result)) result = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(result)) return fail(dialog_error(result));
    Chosen chosen = std::filesystem::path(path);
    // The shell allocated this string for the caller; the path above holds its own copy.
    CoTaskMemFree(path);
    return chosen;
}

}  // namespace

Win32Dialogs::Win32Dialogs(Win32UiThread& ui) : ui_(ui) {
    com_ = ui_.call([] { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); });
}

Win32Dialogs::~Win32Dialogs() {
    // CoUninitialize must run on the thread that joined. S_FALSE, for an apartment already joined,
    // counts as success and needs its matching call as well.
    if (SUCCEEDED(com_)) ui_.call([] { CoUninitialize(); });
}

Result<Chosen> Win32Dialogs::save_file(const SaveDialogOptions& options) {
    return ui_.call([&]() -> Result<Chosen> {
        if (FAILED(com_)) return fail(dialog_error(com_));
        ComRef<IFileSaveDialog> dialog;
        HRESULT result = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                          dialog.put_void());
        if (FAILED(result)) return fail(dialog_error(result));
        // The filter below holds bare pointers into these strings, so they stay named locals
        // rather than temporaries.
        const std::wstring filter_name = widen(options.filter_name), filter_pattern = widen(options.filter_pattern);
        const COMDLG_FILTERSPEC filter{filter_name.c_str(), filter_pattern.c_str()};
        const std::wstring extension = default_extension(options.filter_pattern);
        const std::wstring name = widen(options.suggested_name);
        result = add_options(dialog.get(), FOS_OVERWRITEPROMPT);
        if (SUCCEEDED(result)) result = dialog->SetFileTypes(1, &filter);
        if (SUCCEEDED(result) && !extension.empty()) result = dialog->SetDefaultExtension(extension.c_str());
        if (SUCCEEDED(result)) result = dialog->SetFileName(name.c_str());
        if (FAILED(result)) return fail(dialog_error(result));
        if (options.folder) {
            // A folder that is gone leaves the dialog where it would open anyway.
            ComRef<IShellItem> folder;
            if (SUCCEEDED(SHCreateItemFromParsingName(options.folder->c_str(), nullptr, IID_IShellItem,
                                                      folder.put_void())))
                dialog->SetFolder(folder.get());
        }
        return show(dialog.get());
    });
}

Result<Chosen> Win32Dialogs::pick_folder(const std::string& title) {
    return ui_.call([&]() -> Result<Chosen> {
        if (FAILED(com_)) return fail(dialog_error(com_));
        ComRef<IFileOpenDialog> dialog;
        HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                          dialog.put_void());
        if (SUCCEEDED(result)) result = add_options(dialog.get(), FOS_PICKFOLDERS);
        const std::wstring wide_title = widen(title);
        if (SUCCEEDED(result) && !title.empty()) result = dialog->SetTitle(wide_title.c_str());
        if (FAILED(result)) return fail(dialog_error(result));
        return show(dialog.get());
    });
}

}  // namespace veltrox
