/*
 * Steers automatic scrolling: each stitched frame's outcome updates the AutoScroll state and
 * yields what the runner reports and does next. Progress tunes the step size, a dead end before
 * any progress turns the direction round once, and a failed match undoes the scroll and retries
 * with half the step. The state builds up from call to call, so one AutoScroll has to serve the
 * whole capture.
 */
#include "core/scroll_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltrox {

const char* status_word(StitchOutcome outcome) {
    switch (outcome) {
        case StitchOutcome::ok: return "ok";
        case StitchOutcome::unchanged: return "unchanged";
        case StitchOutcome::no_match: return "nomatch";
        case StitchOutcome::full: return "full";
    }
    return "nomatch";
}

int32_t next_step(int32_t step, int32_t delta, uint32_t region_height) {
    // With step 3, delta 300 and a region 1000 high, k is 450 / 300 = 1.5 and the step becomes
    // round(4.5) = 5. A delta below 1 counts as 1, which rules out a division by zero.
    double k = region_height * 0.45 / std::max(delta, 1);
    k = std::min(2.0, std::max(0.5, k));
    const double rounded = std::round(step * k);
    int32_t s = 0;
    if (std::isnan(rounded)) s = 0;
    else if (rounded >= std::numeric_limits<int32_t>::max()) s = std::numeric_limits<int32_t>::max();
    else if (rounded <= std::numeric_limits<int32_t>::min()) s = std::numeric_limits<int32_t>::min();
    else s = static_cast<int32_t>(rounded);
    if (s < 2) return 1;
    return s >= 30 ? 30 : s;
}

namespace {

AutoDecision forward_ok(AutoScroll& s, int32_t delta, uint32_t region_height) {
    s.ok_steps += 1;
    s.moved = true;
    s.unchanged_count = 0;
    s.nomatch_count = 0;
    if (s.ok_steps >= 400) return {"ok", AutoNext::finish, "toolong"};
    s.step = next_step(s.step, delta, region_height);
    s.amount = s.step * s.dir;
    return {"ok", AutoNext::scroll};
}

AutoDecision backward_ok(AutoScroll& s) {
    s.nomatch_count = 0;
    if (s.moved) {
        s.amount = s.step * s.dir;
        return {"ok", AutoNext::scroll};
    }
    if (!s.reversed) {
        s.dir = -s.dir;
        s.reversed = true;
        s.amount = s.step * s.dir;
        return {"ok", AutoNext::scroll};
    }
    // Back at the start after turning round: the other end was the end of the content.
    s.moved = false;
    return {"ok", AutoNext::finish, "bottom"};
}

AutoDecision unchanged(AutoScroll& s) {
    s.unchanged_count += 1;
    if (s.moved) {
        // One unchanged frame after progress is retried; the second without forward progress in
        // between counts as the end.
        if (s.unchanged_count >= 2) return {"unchanged", AutoNext::finish, "bottom"};
        s.amount = s.step * s.dir;
        return {"unchanged", AutoNext::scroll};
    }
    if (s.reversed) return {"unchanged", AutoNext::manual, "noscroll"};
    s.dir = -s.dir;
    s.amount = s.step * s.dir;
    s.reversed = true;
    s.moved = false;
    return {"unchanged", AutoNext::scroll};
}

AutoDecision no_match(AutoScroll& s) {
    s.nomatch_count += 1;
    if (s.nomatch_count > 3) return {"nomatch", AutoNext::manual, "stuck"};
    // Computed before the step is halved: step 6 with dir 1 gives back -6 and half 3, so the
    // runner undoes 6 notches and then tries 3.
    const int32_t back = -(s.step * s.dir);
    const int32_t half = std::max(s.step / 2, 1);
    s.amount = half * s.dir;
    s.step = half;
    return {"nomatch", AutoNext::undo, nullptr, back};
}

}  // namespace

AutoDecision decide_auto_step(AutoScroll& state, StitchStep stitched, uint32_t region_height) {
    switch (stitched.outcome) {
        case StitchOutcome::ok:
            return stitched.delta >= 0 ? forward_ok(state, stitched.delta, region_height) : backward_ok(state);
        case StitchOutcome::unchanged: return unchanged(state);
        case StitchOutcome::no_match: return no_match(state);
        case StitchOutcome::full: return {"full", AutoNext::finish};
    }
    return {"nomatch", AutoNext::scroll};
}

}  // namespace veltrox
