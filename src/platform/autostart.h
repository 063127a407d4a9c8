#pragma once
#include "base/result.h"

namespace veltrox {

// Start at login for the current user.
class Autostart {
public:
    virtual ~Autostart() = default;
    virtual Result<bool> enabled() = 0;
    virtual Status set_enabled(bool enabled) = 0;
};

}  // namespace veltrox
