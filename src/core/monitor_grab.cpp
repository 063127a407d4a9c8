/*
 * Pairs each monitor rectangle with an entry of the grab facility's own list and captures it. The
 * two sides may measure the same screen in different units, so fits are tested both as is and
 * multiplied by the candidate's scale. grab_monitors matches all the rectangles before the first
 * capture, so an unmatched monitor fails without capturing anything.
 */
#include "core/monitor_grab.h"

#include <cmath>

namespace veltrox {

namespace {

// Nearest integer, halves away from zero.
int64_t round_scaled(double value, float scale) { return std::llround(value * static_cast<double>(scale)); }

// A 1440 x 900 candidate with scale 2 fits both a 1440 x 900 and a 2880 x 1800 rectangle.
bool size_fits(const GrabMonitor& c, const Rect& r) {
    return (c.width == r.w && c.height == r.h) ||
           (round_scaled(c.width, c.scale) == r.w && round_scaled(c.height, c.scale) == r.h);
}

bool position_fits(const GrabMonitor& c, const Rect& r) {
    return (c.x == r.x && c.y == r.y) || (round_scaled(c.x, c.scale) == r.x && round_scaled(c.y, c.scale) == r.y);
}

}  // namespace

Result<std::vector<GrabMonitor>> match_grab_monitors(const std::vector<Rect>& monitors,
                                                     const std::vector<GrabMonitor>& candidates) {
    std::vector<GrabMonitor> chosen;
    for (const Rect& r : monitors) {
        const GrabMonitor* best = nullptr;
        int best_score = 0;
        for (const GrabMonitor& c : candidates) {
            if (!size_fits(c, r)) continue;
            int score = position_fits(c, r) ? 2 : 1;
            // With >= a later equal candidate replaces an earlier one; a chosen candidate stays
            // available to the next rectangle.
            if (score >= best_score) {
                best = &c;
                best_score = score;
            }
        }
        if (!best) return fail(kMonitorNotFoundText);
        chosen.push_back(*best);
    }
    return chosen;
}

Result<std::vector<Bytes>> grab_monitors(ScreenGrab& grab, const std::vector<Rect>& monitors) {
    auto candidates = grab.monitors();
    if (!candidates) return fail(candidates.error());
    auto chosen = match_grab_monitors(monitors, *candidates);
    if (!chosen) return fail(chosen.error());
    std::vector<Bytes> images;
    images.reserve(chosen->size());
    for (const GrabMonitor& c : *chosen) {
        // Asks in the candidate's own unscaled coordinates, which may differ from the caller's
        // rectangle.
        auto image = grab.grab(Rect{c.x, c.y, c.width, c.height});
        if (!image) return fail(image.error());
        images.push_back(std::move(*image));
    }
    return images;
}

}  // namespace veltrox
