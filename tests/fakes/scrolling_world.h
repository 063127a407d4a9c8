#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "base/image.h"
#include "base/raw_capture.h"
#include "fakes/fake_window_host.h"
#include "platform/input.h"
#include "platform/screen_grab.h"

namespace veltrox {

struct ScrollingWorldOptions {
    uint32_t width = 120;
    uint32_t content_rows = 600;  // the scrolled body's full height
    uint32_t view_rows = 100;  // body rows visible at once
    uint32_t header = 0;  // fixed rows above the body
    uint32_t footer = 0;  // fixed rows below it
    uint32_t rows_per_notch = 10;
    bool reversed = false;  // the wheel moves the content the other way round
    uint32_t start_top = 0;  // first visible body row
    Point origin{100, 50};  // the window's top-left on the screen
};

// One window on a screen whose body scrolls through one tall textured page by wheel notches while the pointer
// is over it. A shown "scroll-ctl" window of `host` is painted over what is grabbed, as a real screen would show it.
class ScrollingWorld final : public ScreenGrab, public Input {
public:
    explicit ScrollingWorld(ScrollingWorldOptions options, FakeWindowHost* host = nullptr)
        : top(options.start_top), options_(options), host_(host) {}

    uint32_t window_rows() const { return options_.header + options_.view_rows + options_.footer; }
    Rect window() const { return {options_.origin.x, options_.origin.y, options_.width, window_rows()}; }

    // The page rendered whole: header, every body row, footer.
    RgbaImage page() const { return rows(0, options_.header + options_.content_rows + options_.footer); }
    // Page rows [from, to).
    RgbaImage rows(uint32_t from, uint32_t to) const {
        RgbaImage image{options_.width, to - from, {}};
        image.rgba.reserve(static_cast<size_t>(image.width) * image.height * 4);
        for (uint32_t r = from; r < to; ++r)
            for (uint32_t x = 0; x < options_.width; ++x) push_pixel(image.rgba, page_pixel(x, r));
        return image;
    }
    // What the window shows: the header, the visible body rows, the footer.
    RgbaImage view() const {
        RgbaImage image{options_.width, 0, {}};
        for (uint32_t r = 0; r < window_rows(); ++r) {
            const uint32_t page_row = page_row_of(r);
            for (uint32_t x = 0; x < options_.width; ++x) push_pixel(image.rgba, page_pixel(x, page_row));
            ++image.height;
        }
        return image;
    }
    void scroll_rows(int64_t rows) {
        const int64_t last = int64_t{options_.content_rows} - options_.view_rows;
        top = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{top} + rows, 0, std::max<int64_t>(last, 0)));
    }

    Result<std::vector<GrabMonitor>> monitors() override { return std::vector<GrabMonitor>{{0, 0, 1920, 1080}}; }
    Result<Bytes> grab(const Rect& r) override {
        if (fail_grabs_after && grabs.size() >= *fail_grabs_after) return fail("화면을 찍지 못했습니다");
        grabs.push_back(r);
        std::optional<FakeWindowHost::FakeWindow> control;
        if (host_) control = host_->window("scroll-ctl");
        if (control && !control->visible) control.reset();
        control_seen.push_back(control.has_value());
        Bytes bytes = make_raw_capture(r.w, r.h);
        size_t at = kRawCaptureHeader;
        for (uint32_t dy = 0; dy < r.h; ++dy)
            for (uint32_t dx = 0; dx < r.w; ++dx, at += 4) {
                const Point p{r.x + static_cast<int32_t>(dx), r.y + static_cast<int32_t>(dy)};
                const Pixel px = control && inside(p, {control->position.x, control->position.y, control->size.w,
                                                       control->size.h})
                                     ? Pixel{250, 0, 250}
                                     : screen_pixel(p);
                bytes[at] = px.r;
                bytes[at + 1] = px.g;
                bytes[at + 2] = px.b;
                bytes[at + 3] = 255;
            }
        return bytes;
    }

    Result<Point> cursor_position() override { return cursor; }
    Status set_cursor_position(Point at) override {
        if (!refuse_moves.empty()) return fail(refuse_moves);
        cursor = at;
        return {};
    }
    Status wheel(int notches) override {
        wheel_events.push_back(notches);
        if (!inside(cursor, window())) return {};
        if (scramble_on_wheel) ++seed;
        // Positive notches scroll up: the view goes towards the page's top.
        const int64_t rows = -int64_t{notches} * options_.rows_per_notch;
        scroll_rows(options_.reversed ? -rows : rows);
        return {};
    }

    uint32_t top = 0;
    Point cursor{7, 9};
    std::string refuse_moves;
    std::optional<size_t> fail_grabs_after;
    // Every wheel notch shows an entirely different page, which nothing can be matched against.
    bool scramble_on_wheel = false;
    std::vector<Rect> grabs;
    std::vector<bool> control_seen;
    std::vector<int> wheel_events;

private:
    struct Pixel {
        uint8_t r, g, b;
    };
    static bool inside(Point p, const Rect& r) {
        return p.x >= r.x && int64_t{p.x} < int64_t{r.x} + r.w && p.y >= r.y && int64_t{p.y} < int64_t{r.y} + r.h;
    }
    static void push_pixel(Bytes& out, Pixel p) { out.insert(out.end(), {p.r, p.g, p.b, 255}); }
    uint32_t page_row_of(uint32_t window_row) const {
        if (window_row < options_.header) return window_row;
        if (window_row < options_.header + options_.view_rows) return window_row + top;
        return window_row - options_.view_rows + options_.content_rows;
    }
    Pixel page_pixel(uint32_t x, uint32_t row) const {
        uint32_t h = (x * 73856093u) ^ (row * 19349663u) ^ (seed * 83492791u);
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
    }
    Pixel screen_pixel(Point p) const {
        if (!inside(p, window())) return {30, 30, 30};
        return page_pixel(static_cast<uint32_t>(p.x - options_.origin.x),
                          page_row_of(static_cast<uint32_t>(p.y - options_.origin.y)));
    }

    ScrollingWorldOptions options_;
    FakeWindowHost* host_;
    uint32_t seed = 0;
};

}  // namespace veltrox
