#include <windows.h>

#include "support/file_error_texts.h"
#include "windows/win32_error_text.h"

namespace veltrox {

// The words come from the system's message table, so they are the user's language's.
const FileErrorTexts& file_error_texts() {
    static const FileErrorTexts texts{win32_error_text(ERROR_ACCESS_DENIED), "a|b.png", win32_error_text(ERROR_INVALID_NAME)};
    return texts;
}

}  // namespace veltrox
