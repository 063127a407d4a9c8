#pragma once
#include <cstdint>

#include "core/stitcher.h"

namespace veltrox {

// What automatic scrolling remembers between steps; it survives switches to manual mode and back.
struct AutoScroll {
    int32_t dir = 1;  // +1 down, -1 up
    int32_t step = 3;  // wheel notches per step
    int32_t amount = 3;  // signed notches of the next wheel input, step × dir
    bool moved = false;  // forward progress since the last reversal
    bool reversed = false;
    uint32_t ok_steps = 0;
    uint32_t nomatch_count = 0;
    uint32_t unchanged_count = 0;
};

enum class AutoNext : uint8_t {
    scroll,  // go on with the next step
    finish,  // the capture is complete
    manual,  // fall back to scrolling by hand
    undo,  // scroll `undo_notches` back and let the frame settle before the next step
};

// The reaction to one stitched automatic step: report `status`, then act on `next`, reporting `then` (when set)
// after the fallback to manual mode has taken effect.
struct AutoDecision {
    const char* status = "";
    AutoNext next = AutoNext::scroll;
    const char* then = nullptr;
    int32_t undo_notches = 0;
};

const char* status_word(StitchOutcome outcome);

// Updates `state` for the stitched step and says what the runner does next.
AutoDecision decide_auto_step(AutoScroll& state, StitchStep stitched, uint32_t region_height);

// Notches for the next forward step, aiming at 45 % of the region per step; always 1 to 30.
int32_t next_step(int32_t step, int32_t delta, uint32_t region_height);

}  // namespace veltrox
