/*
 * Captures a scrolling region by grabbing it repeatedly, stitching the frames into one tall
 * picture and, on finish, handing that to the clipboard, automatic saving and a pin. Each pass of
 * the loop is one turn, manual or automatic, chosen by a session flag that may change mid-capture.
 * Control messages arrive through the context's channel and are looked at between grabs. Rows
 * under the control window are cut from the frames before stitching and restored from the first
 * frame at the end. Cursor, scroll slot and control window are dealt with after the loop, whether
 * it finished, was cancelled or failed.
 */
#include "core/scroll_runner.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

#include "base/raw_capture.h"
#include "core/diagnostics.h"
#include "core/geometry.h"
#include "core/labels.h"
#include "core/pins.h"
#include "codec/png_encode.h"
#include "core/scroll_steps.h"
#include "core/stitcher.h"

namespace veltrox {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kMaxRows = 40000;
const std::string kControlLabel(kScrollControlLabel);
constexpr const char* kNoInputText = "입력 장치가 준비되지 않았습니다";

// Why the capture stops: the user finished, cancelled, or something failed.
struct Stop {
    enum class Kind { finish, cancel, error } kind;
    std::string error;
};

Stop stop_for(ControlMessage message) {
    return {message == ControlMessage::finish ? Stop::Kind::finish : Stop::Kind::cancel, {}};
}

Stop failed(std::string text) { return {Stop::Kind::error, std::move(text)}; }

// The error side is a Stop rather than a text, so a wait can be ended by a control message as well
// as by a failure.
template <typename T>
using Step = std::expected<T, Stop>;

RgbaImage drop_top_rows(RgbaImage frame, uint32_t rows) {
    // Clamping keeps the erase inside the buffer; asking for more rows than there are leaves an
    // empty frame.
    rows = std::min(rows, frame.height);
    frame.rgba.erase(frame.rgba.begin(), frame.rgba.begin() + static_cast<ptrdiff_t>(rows) * frame.width * 4);
    frame.height -= rows;
    return frame;
}

class ScrollRunner {
public:
    ScrollRunner(ScrollRunnerDeps& deps, ScrollRunnerContext& context) : deps_(deps), context_(context) {
        const Rect region{static_cast<int32_t>(int64_t{context.monitor.x} + context.region.x),
                          static_cast<int32_t>(int64_t{context.monitor.y} + context.region.y), context.region.w,
                          context.region.h};
        global_region_ = region;
        // The control window cannot be kept out of a grab here, so the rows it covers never reach the stitcher.
        if (intersection_area(context.control, region) > 0) {
            // Distance from the region's top to the control window's bottom edge. With the region
            // at y 100 and a control window at y 112 that is 130 high, it is 142, so the top 142
            // rows are left out.
            const int64_t below = int64_t{context.control.y} + context.control.h - region.y;
            band_top_ = static_cast<uint32_t>(std::clamp<int64_t>(below, 0, region.h));
            // Leaving out the full height would give the stitcher empty frames, so in that case
            // nothing is left out.
            if (band_top_ == region.h) band_top_ = 0;
        }
    }

    void run() {
        deps_.clock.sleep_for(300ms);
        open_frame_dump();
        auto first = grab_frame();
        if (!first) {
            diagnostic("스크롤 캡처 실패: " + first.error());
            return;
        }
        if (!context_.control_shown) (void)deps_.host.show(kControlLabel);
        // The band was worked out for a frame of the region's full height; for a shorter one it is
        // given up.
        if (first->height != context_.region.h) band_top_ = 0;
        // Has to be copied before the next line moves the frame away; it is the source for the
        // covered rows in take_result().
        if (band_top_ > 0) first_clean_ = *first;
        stitcher_.emplace(drop_top_rows(std::move(*first), band_top_), kMaxRows);
        report("start");

        Stop stop = main_loop();
        // Only a finish builds a picture; after a cancel or an error the stitched rows are dropped
        // with the runner.
        if (stop.kind == Stop::Kind::finish) finish();
        if (stop.kind == Stop::Kind::error) diagnostic("스크롤 캡처 실패: " + stop.error);
    }

    // Puts the cursor back where the user had it; failures are nobody's business by now.
    void restore_cursor() {
        // Nothing was saved if no automatic turn got as far as reading the cursor, and then the
        // cursor is left where it is.
        if (saved_cursor_ && deps_.input) (void)deps_.input->set_cursor_position(*saved_cursor_);
    }

private:
    Stop main_loop() {
        for (;;) {
            // Read anew on each turn, so switching modes takes effect at the next turn and keeps
            // what has been stitched so far.
            std::optional<Stop> stop = deps_.session.auto_scroll.load() ? automatic_turn() : manual_turn();
            if (stop) return *stop;
        }
    }

    std::optional<Stop> manual_turn() {
        // The wait for a message is also the pause between two grabs: with no message, a frame is
        // taken about every 150 ms.
        if (auto message = deps_.clock.wait_message(*context_.channel, 150ms)) return stop_for(*message);
        auto frame = grab_frame();
        if (!frame) return failed(frame.error());
        report(status_word(stitch(std::move(*frame), true).outcome));
        return std::nullopt;
    }

    std::optional<Stop> automatic_turn() {
        if (auto message = context_.channel->poll()) return stop_for(*message);
        if (!input_ready_) input_ready_ = true;
        else if (user_holds_the_mouse()) {
            // Reported once per pause, not on every 100 ms check; a completed step or a failed
            // cursor move arms it again.
            if (!paused_reported_) report("paused");
            deps_.clock.sleep_for(100ms);
            paused_reported_ = true;
            return std::nullopt;
        }

        const Point target{global_region_.x + static_cast<int32_t>(context_.region.w / 2),
                           global_region_.y + static_cast<int32_t>(context_.region.h / 2)};
        diagnostic("[scroll] 커서를 (" + std::to_string(target.x) + ", " + std::to_string(target.y) + ")로 옮깁니다(영역 " +
                   std::to_string(context_.region.w) + "x" + std::to_string(context_.region.h) + ")");
        // Saved only before the first move. Later turns would find the runner's own target here
        // and lose the user's position.
        if (!saved_cursor_ && deps_.input) {
            if (auto at = deps_.input->cursor_position()) saved_cursor_ = *at;
        }
        Status moved = deps_.input ? deps_.input->set_cursor_position(target) : fail(kNoInputText);
        if (!moved) {
            diagnostic("커서를 옮기지 못했습니다: " + moved.error());
            // Cleared before report(), which reads the flag and sends it along. A cursor that
            // cannot be moved only drops the capture to manual mode, while a failing wheel ends
            // it.
            deps_.session.auto_scroll = false;
            report("noinput");
            paused_reported_ = false;
            return std::nullopt;
        }
        // The reference point for user_holds_the_mouse(): a cursor found elsewhere later counts as
        // moved by the user.
        placed_ = target;
        rest_.reset();

        if (auto turned = wheel(scroll_.amount); !turned) return failed(turned.error());
        auto frame = settle();
        // This is already a Stop: the user's finish or cancel during the wait, or a failed grab.
        if (!frame) return frame.error();
        const AutoDecision decision =
            decide_auto_step(scroll_, stitch(std::move(*frame), false), context_.region.h);
        report(decision.status);
        paused_reported_ = false;
        switch (decision.next) {
            case AutoNext::scroll: return std::nullopt;
            case AutoNext::finish:
                if (decision.then) report(decision.then);
                return Stop{Stop::Kind::finish, {}};
            case AutoNext::manual:
                deps_.session.auto_scroll = false;
                report(decision.then);
                return std::nullopt;
            // Turns the wheel back and waits for the picture to rest. The settled frame is not
            // stitched; the next turn scrolls on from there.
            case AutoNext::undo: {
                if (auto turned = wheel(decision.undo_notches); !turned) return failed(turned.error());
                auto dropped = settle();
                if (!dropped) return dropped.error();
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // True while the user has moved the mouse away from where the runner put it and not yet let it rest
    // for a second outside the control window.
    bool user_holds_the_mouse() {
        if (!deps_.input || !placed_) return false;
        auto cursor = deps_.input->cursor_position();
        if (!cursor) return false;
        if (*cursor == *placed_) {
            rest_.reset();
            return false;
        }
        const auto now = deps_.clock.now();
        // Each new position restarts the second of rest. A cursor that stops at 0 ms still holds
        // the runner at 900 ms and lets go at 1000 ms, after which the turn takes the cursor back
        // to the target.
        if (!rest_ || rest_->at != *cursor) {
            rest_ = Rest{*cursor, now};
            return true;
        }
        // Resting over the control window holds the runner without a time limit, so the cursor is
        // not pulled away from its buttons.
        return over_control(*cursor) || now - rest_->since < 1s;
    }

    bool over_control(Point cursor) {
        auto at = deps_.host.get_position(kControlLabel);
        auto size = deps_.host.get_size(kControlLabel);
        if (!at || !size) return false;
        // Left and top edges belong to the window, right and bottom ones do not. The sums are
        // 64-bit so a position near the 32-bit limit cannot overflow.
        return at->x <= cursor.x && int64_t{cursor.x} < int64_t{at->x} + size->w && at->y <= cursor.y &&
               int64_t{cursor.y} < int64_t{at->y} + size->h;
    }

    Status wheel(int32_t amount) {
        diagnostic("[scroll] 휠 " + std::to_string(amount) + "클릭");
        if (!deps_.input) return fail(kNoInputText);
        // Positive amounts turn the wheel towards the user, which the input counts as negative.
        return deps_.input->wheel(-amount);
    }

    // Waits until the scrolled picture stands still: two grabs in a row, 100 ms apart, must be
    // identical byte for byte. The earliest result comes about 280 ms after the call. Content that
    // keeps changing, such as an animation, never matches, so from 500 ms after the first grab the
    // latest frame is taken as it is.
    Step<RgbaImage> settle() {
        deps_.clock.sleep_for(180ms);
        auto a = grab_frame();
        if (!a) return std::unexpected(failed(a.error()));
        const auto deadline = deps_.clock.now() + 500ms;
        for (;;) {
            // Checked on every round, so a finish or cancel does not have to sit out the deadline.
            if (auto message = context_.channel->poll()) return std::unexpected(stop_for(*message));
            deps_.clock.sleep_for(100ms);
            auto b = grab_frame();
            if (!b) return std::unexpected(failed(b.error()));
            if (b->rgba == a->rgba || deps_.clock.now() >= deadline) return std::move(*b);
            a = std::move(b);
        }
    }

    Result<RgbaImage> grab_frame() {
        auto raw = deps_.grab.grab(global_region_);
        if (!raw) return fail(raw.error());
        auto size = raw_capture_size(*raw);
        if (!size) return fail(size.error());
        // The grab can come back smaller than the region, so the frame takes the smaller of both
        // sizes: a region 400 wide with a grab of 380 gives 380.
        const uint32_t width = std::min(context_.region.w, size->width);
        const uint32_t height = std::min(context_.region.h, size->height);
        if (width == 0 || height == 0) return fail("선택 영역이 화면 밖입니다");
        RgbaImage frame{width, height, Bytes(static_cast<size_t>(width) * height * 4)};
        const size_t row = static_cast<size_t>(width) * 4;
        const size_t stride = static_cast<size_t>(size->width) * 4;
        // Copied row by row because a grabbed row may be longer than a frame row; source offsets
        // also skip the header before the pixels.
        for (uint32_t y = 0; y < height; ++y)
            std::copy_n(raw->begin() + static_cast<ptrdiff_t>(kRawCaptureHeader + y * stride), row,
                        frame.rgba.begin() + static_cast<ptrdiff_t>(y * row));
        dump_frame(frame);
        return frame;
    }

    void open_frame_dump() {
        if (!context_.frame_dump_dir) return;
        // The dump is only an aid: a folder or file that cannot be created does not stop the
        // capture.
        std::error_code ignored;
        std::filesystem::create_directories(*context_.frame_dump_dir, ignored);
        diagnostic("[scroll] 프레임을 " + context_.frame_dump_dir->string() + " 에 저장합니다");
    }

    void dump_frame(const RgbaImage& frame) {
        if (!context_.frame_dump_dir) return;
        // Counted before encoding, so a frame that fails to encode leaves a gap and the later
        // numbers still match the grabs.
        ++dumped_frames_;
        auto png = encode_png(frame);
        if (!png) return;
        std::string number = std::to_string(dumped_frames_);
        // Padded to four digits so names sort in grab order: 7 becomes frame-0007.png.
        if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
        std::ofstream out(*context_.frame_dump_dir / ("frame-" + number + ".png"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }

    StitchStep stitch(RgbaImage frame, bool allow_upward) {
        return stitcher_->stitch(drop_top_rows(std::move(frame), band_top_), allow_upward);
    }

    // Rows of the clean first frame that go above the stitched band; growth upwards already brought some back.
    uint32_t top_keep() const {
        if (band_top_ == 0 || stitcher_->header_rows() != 0) return band_top_;
        // With a band of 120 rows and 50 rows grown above, 70 are still needed; with 200 grown,
        // none. The inner minimum keeps the unsigned subtraction from wrapping.
        return band_top_ - std::min(band_top_, stitcher_->rows_above());
    }

    // The height take_result() would produce now, so the reported progress matches the final
    // picture.
    uint32_t current_height() const { return stitcher_->height() + top_keep(); }

    void report(const char* status) {
        const uint32_t height = current_height();
        const bool automatic = deps_.session.auto_scroll.load();
        diagnostic("[scroll] 높이=" + std::to_string(height) + "px 상태=" + status + " 자동=" +
                   (automatic ? "true" : "false"));
        deps_.host.emit("scroll:progress", Json{{"height", height}, {"status", status}, {"auto", automatic}});
    }

    RgbaImage take_result() {
        // Must come before the stitcher is moved out and reset, since top_keep() asks it. After
        // this method neither stitch() nor report() may be called.
        const uint32_t keep = top_keep();
        RgbaImage band = std::move(*stitcher_).into_image();
        stitcher_.reset();
        if (keep == 0) return band;
        RgbaImage result{band.width, keep + band.height, {}};
        const size_t top_bytes = static_cast<size_t>(keep) * first_clean_.width * 4;
        result.rgba.reserve(top_bytes + band.rgba.size());
        result.rgba.insert(result.rgba.end(), first_clean_.rgba.begin(),
                           first_clean_.rgba.begin() + static_cast<ptrdiff_t>(top_bytes));
        result.rgba.insert(result.rgba.end(), band.rgba.begin(), band.rgba.end());
        return result;
    }

    void finish() {
        RgbaImage image = take_result();
        // Read now because the image may be moved into the clipboard below, and the pin still
        // needs the size.
        const uint32_t width = image.width, height = image.height;
        auto png = encode_png(image);
        std::string problem;
        // The clipboard serves the encoded file as it is; only when encoding failed does it take the pixels.
        Status copied = !deps_.clipboard ? Status(fail(kNoClipboardText))
                        : png            ? deps_.clipboard->write_png(*png)
                                         : deps_.clipboard->write_image(std::move(image));
        // Frees the raw pixels, which can be large, before saving and pinning; both work from the
        // encoded file.
        image = {};
        if (!copied) {
            problem = copied.error();
        } else {
            // Saving only borrows the PNG, so it has to come before the pin, which takes the bytes
            // over. Neither happens if the copy failed.
            if (png && deps_.auto_save) deps_.auto_save(*png);
            // Pinned while the cursor still rests where the runner put it.
            Status pinned = !png ? Status(fail(png.error()))
                            : deps_.pin_at_cursor ? deps_.pin_at_cursor(std::move(*png), width, height)
                                                  : Status{};
            if (!pinned) problem = pinned.error();
        }
        if (!problem.empty()) diagnostic("스크롤 캡처 결과를 처리하지 못했습니다: " + problem);
    }

    struct Rest {
        Point at;
        std::chrono::steady_clock::time_point since;
    };

    ScrollRunnerDeps& deps_;
    ScrollRunnerContext& context_;
    Rect global_region_;
    uint32_t band_top_ = 0;
    RgbaImage first_clean_;
    // Empty until the first frame is grabbed and again after take_result(); the methods that use
    // it do not check.
    std::optional<Stitcher> stitcher_;
    uint32_t dumped_frames_ = 0;

    AutoScroll scroll_;
    bool input_ready_ = false;
    std::optional<Point> saved_cursor_;
    bool paused_reported_ = false;
    std::optional<Point> placed_;
    std::optional<Rest> rest_;
};

void clean_up(ScrollRunnerDeps& deps, const std::shared_ptr<ScrollControl>& channel) {
    (void)deps.session.scroll.with([&](std::shared_ptr<ScrollControl>& slot) {
        // A slot that holds another capture's channel is left alone.
        if (slot == channel) slot.reset();
    });
    if (deps.host.has_window(kControlLabel)) deps.host.close(kControlLabel);
}

}  // namespace

void run_scroll_capture(ScrollRunnerDeps deps, ScrollRunnerContext context) {
    {
        // The inner scope ends the runner, which refers to `deps` and `context`, before clean-up.
        // The cursor goes back only after run(), because the pin is placed at the cursor's
        // position.
        ScrollRunner runner(deps, context);
        runner.run();
        runner.restore_cursor();
    }
    clean_up(deps, context.channel);
    context.channel.reset();
    // Comes last, also after a failed or cancelled capture, so whoever is told finds the slot
    // released and this thread's hold on the channel gone.
    if (deps.ended) deps.ended();
}

}  // namespace veltrox
