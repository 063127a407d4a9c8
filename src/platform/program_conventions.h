#pragma once
#include <string_view>

namespace veltrox {

// How a system names the programs a user installs.
struct ProgramConventions {
    char path_list_separator;         // between the folders of PATH
    std::string_view program_suffix;  // how a program file's name ends
    bool drive_paths;                 // absolute paths start with a drive ("C:\"), not with "/"
};

inline constexpr ProgramConventions kPosixPrograms{':', "", false};
inline constexpr ProgramConventions kWindowsPrograms{';', ".exe", true};

// The conventions of the system this build runs on.
const ProgramConventions& program_conventions();

}  // namespace veltrox
