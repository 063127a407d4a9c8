#pragma once
#include <windows.h>

#include <optional>
#include <string>

namespace veltrox {

// The test program started again in a child mode; it lives until its standard input closes,
// which the destructor does before waiting for it.
class ChildProgram {
public:
    explicit ChildProgram(const std::wstring& arguments);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The child's first line of output, without its line break; empty when it said nothing.
    const std::string& first_line() const { return first_line_; }
    // Closes the child's input and waits for it to end: its exit code, or none when it did not end
    // within ten seconds.
    std::optional<DWORD> finish();

private:
    HANDLE to_child_ = nullptr;
    HANDLE from_child_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    std::string first_line_;
};

}  // namespace veltrox
