#pragma once
#include <glib.h>

namespace veltrox {

// Another client (the window manager, a menu closing) may hold the keyboard or pointer for a moment;
// a grab refused then is tried again for up to ~100 ms before the caller gives up.
template <typename Grab>
bool grab_with_retries(Grab grab) {
    constexpr int kAttempts = 20;
    constexpr gulong kPauseUs = 5000;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) g_usleep(kPauseUs);
        if (grab()) return true;
    }
    return false;
}

}  // namespace veltrox
