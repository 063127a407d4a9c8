/*
 * Supplies the POSIX wording of file errors, plus a 304-character name made to be too long.
 */
#include "support/file_error_texts.h"

namespace veltrox {

const FileErrorTexts& file_error_texts() {
    static const FileErrorTexts texts{"Is a directory", "No such file or directory", "Not a directory",
                                      std::string(300, 'n') + ".png", "File name too long"};
    return texts;
}

}  // namespace veltrox
