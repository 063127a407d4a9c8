#pragma once
#include <string>

namespace veltrox {

// What the file calls of this system answer to the failures the file tests provoke, in its own words.
struct FileErrorTexts {
    std::string folder_in_the_way;  // a file written or renamed where a folder is
    std::string missing_folder;     // a file made in a folder that is not there
    std::string file_as_folder;     // a file made "in" a file
    std::string bad_name;           // a file name no folder here can hold
    std::string bad_name_error;     // and what giving a file that name answers
};

const FileErrorTexts& file_error_texts();

}  // namespace veltrox
