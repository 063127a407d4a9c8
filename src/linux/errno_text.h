#pragma once
#include <cerrno>
#include <string>
#include <system_error>

namespace veltrox {

// The system's text for an errno value, as strerror words it.
inline std::string errno_text(int error = errno) { return std::generic_category().message(error); }

// "<what>: <the system's text>", for failures where the call or file matters.
inline std::string errno_text(const char* what, int error = errno) {
    return std::string(what) + ": " + errno_text(error);
}

}  // namespace veltrox
