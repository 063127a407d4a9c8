#pragma once
#include "base/result.h"

namespace veltrox {

// Start at login of the running executable, for the current user.
class Autostart {
public:
    virtual ~Autostart() = default;
    // An error means the state cannot be known.
    virtual Result<bool> enabled() = 0;
    virtual Status set_enabled(bool enabled) = 0;
};

}  // namespace veltrox
