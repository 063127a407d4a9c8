/*
 * Serves screen grabs from whichever OutputReader it is given. A listing keeps the outputs'
 * pictures, a grab of exactly one listed monitor takes its picture out, and other rectangles cost
 * a new read that is then cut down. One mutex covers both the kept pictures and the reader calls,
 * so a grab waits while another thread's read runs.
 */
#include "linux/wayland_grab.h"

#include <cstring>
#include <string>

#include "base/raw_capture.h"

namespace veltrox {

Bytes cut_raw(const Bytes& raw, uint32_t width, const Rect& local) {
    Bytes out = make_raw_capture(local.w, local.h);
    const size_t row = static_cast<size_t>(local.w) * 4;
    for (uint32_t y = 0; y < local.h; ++y) {
        // With a width of 1920, a cut at (100, 50) starts (50 * 1920 + 100) * 4 = 384400 bytes
        // past the header.
        const size_t line = static_cast<size_t>(local.y) + y;
        std::memcpy(out.data() + kRawCaptureHeader + y * row,
                    raw.data() + kRawCaptureHeader + (line * width + static_cast<size_t>(local.x)) * 4, row);
    }
    return out;
}

bool monitor_meets(const GrabMonitor& m, const Rect& r) {
    // Edges are half-open: a rectangle starting at x = 1920 misses a monitor covering 0 to 1919.
    // The sums are 64-bit because a position plus an unsigned size can pass the 32-bit range.
    return int64_t{r.x} < int64_t{m.x} + m.width && int64_t{m.x} < int64_t{r.x} + r.w &&
           int64_t{r.y} < int64_t{m.y} + m.height && int64_t{m.y} < int64_t{r.y} + r.h;
}

namespace {

bool holds(const GrabMonitor& m, const Rect& r) {
    const int64_t right = int64_t{m.x} + m.width, bottom = int64_t{m.y} + m.height;
    return r.x >= m.x && r.y >= m.y && int64_t{r.x} + r.w <= right && int64_t{r.y} + r.h <= bottom;
}

}  // namespace

Result<std::vector<GrabMonitor>> WaylandScreenGrab::monitors() {
    std::lock_guard<std::mutex> held(lock_);
    // Dropped before the read, so a failed listing leaves no older pictures for grab() to hand
    // out.
    listed_.clear();
    auto shots = reader_->read(std::nullopt);
    if (!shots) return fail(shots.error());
    if (shots->empty()) return fail("모니터가 없습니다");
    listed_ = std::move(*shots);
    std::vector<GrabMonitor> result;
    for (const OutputShot& shot : listed_) result.push_back(shot.monitor);
    return result;
}

Result<Bytes> WaylandScreenGrab::grab(const Rect& global) {
    if (global.w == 0 || global.h == 0) return fail("빈 영역은 캡처할 수 없습니다");
    std::lock_guard<std::mutex> held(lock_);
    for (auto shot = listed_.begin(); shot != listed_.end(); ++shot) {
        const GrabMonitor& m = shot->monitor;
        if (m.x == global.x && m.y == global.y && m.width == global.w && m.height == global.h) {
            // Moved out before the erase destroys the shot. A second request for the same monitor
            // finds no entry and falls through to a fresh read.
            Bytes pixels = std::move(shot->pixels);
            listed_.erase(shot);
            return pixels;
        }
    }
    auto shots = reader_->read(global);
    if (!shots) return fail(shots.error());
    for (const OutputShot& shot : *shots) {
        const GrabMonitor& m = shot.monitor;
        if (holds(m, global)) return cut_raw(shot.pixels, m.width, {global.x - m.x, global.y - m.y, global.w, global.h});
    }
    return fail("캡처 영역이 한 화면 안에 있지 않습니다: " + std::to_string(global.x) + "," + std::to_string(global.y) +
                " " + std::to_string(global.w) + "x" + std::to_string(global.h));
}

}  // namespace veltrox
