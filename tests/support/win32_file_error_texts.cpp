#include <windows.h>

#include "support/file_error_texts.h"
#include "windows/win32_error_text.h"

namespace veltrox {

// The words come from the system's message table, so they are in the user's language.
const FileErrorTexts& file_error_texts() {
    static const FileErrorTexts texts{win32_error_text(ERROR_ACCESS_DENIED), win32_error_text(ERROR_PATH_NOT_FOUND),
                                      win32_error_text(ERROR_PATH_NOT_FOUND), "a|b.png",
                                      win32_error_text(ERROR_INVALID_NAME)};
    return texts;
}

}  // namespace veltrox
