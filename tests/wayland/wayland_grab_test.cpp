// The Wayland grab on a real sway (scripts/with-sway.sh): what it reads of each output against what
// grim reads of the same output, over backgrounds whose every pixel differs in each channel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/raw_capture.h"
#include "core/monitor_grab.h"
#include "codec/png_encode.h"
#include "linux/wayland_grab.h"
#include "linux/wayland_portal_screenshot.h"
#include "linux/wayland_screencopy.h"

namespace veltrox {

// Lets a failed comparison of monitors print as, say, "(0,0 1280x720 @1)". It sits beside the
// type's own namespace rather than in the unnamed one below, so that GoogleTest finds it by
// argument lookup.
static std::ostream& operator<<(std::ostream& out, const GrabMonitor& m) {
    return out << "(" << m.x << "," << m.y << " " << m.width << "x" << m.height << " @" << m.scale << ")";
}

namespace {

// Goes through a shell, so redirections in the command work. The exit status is not passed on: a
// command that fails or cannot start shows only as empty or short output, which the callers have
// to notice themselves.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[1 << 16];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

struct SwayOutput {
    std::string name;
    Rect rect;  // global physical pixels
    float scale = 1.0f;
};

// Sway gives an output's place in logical units but its mode in physical pixels, so only the
// position is multiplied by the scale: a logical x of 1280 at scale 1.5 becomes 1920. Inactive
// outputs are skipped before their mode is read. Output that is not JSON makes the parse throw.
std::vector<SwayOutput> sway_outputs() {
    std::vector<SwayOutput> outputs;
    auto listed = nlohmann::json::parse(run("swaymsg -r -t get_outputs"));
    for (const auto& o : listed) {
        if (!o.value("active", false)) continue;
        const double scale = o.value("scale", 1.0);
        const auto& r = o["rect"];
        const auto& mode = o["current_mode"];
        outputs.push_back({o["name"], Rect{static_cast<int32_t>(r["x"].get<int>() * scale),
                                           static_cast<int32_t>(r["y"].get<int>() * scale),
                                           mode["width"].get<uint32_t>(), mode["height"].get<uint32_t>()},
                           static_cast<float>(scale)});
    }
    return outputs;
}

// What grim reads of one output, in the raw capture layout.
Bytes grim_reads(const std::string& output) {
    const std::string ppm = run("grim -t ppm -o " + output + " -");
    unsigned width = 0, height = 0, max = 0;
    int header = 0;
    // The %n stores the length read so far and is not counted, so 3 means that width, height and
    // maximum were all found. "P6 1280 720 255" leaves header at 15, and the pixels start at 16. A
    // maximum of 255 means one byte per channel.
    if (std::sscanf(ppm.c_str(), "P6 %u %u %u%n", &width, &height, &max, &header) != 3 || max != 255) return {};
    ++header;  // the single white space after the maximum
    // The size has to match exactly, which also catches output cut short: 1280 by 720 needs 16 +
    // 2764800 bytes. The empty result equals no real picture, so a caller that polls simply tries
    // again.
    if (ppm.size() != header + size_t{width} * height * 3) return {};
    Bytes raw = make_raw_capture(width, height);
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        for (int c = 0; c < 3; ++c) raw[kRawCaptureHeader + i * 4 + c] = static_cast<uint8_t>(ppm[header + i * 3 + c]);
        // PPM has no alpha. Opaque is what pattern() writes too, so the two can be compared byte
        // for byte.
        raw[kRawCaptureHeader + i * 4 + 3] = 255;
    }
    return raw;
}

// Red follows x, green y and blue both, with a different seed per output: swapped channels, flipped
// rows or outputs mixed up all show.
RgbaImage pattern(uint32_t width, uint32_t height, int seed) {
    RgbaImage image{width, height, Bytes(size_t{width} * height * 4)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = image.rgba.data() + (size_t{y} * width + x) * 4;
            // The casts wrap at 256: x 100 with seed 1 gives 301, stored as 45. As 3 and 5 are
            // odd, red repeats only after 256 columns and green only after 256 rows, so a shift by
            // a few pixels cannot go unseen.
            p[0] = static_cast<uint8_t>(x * 3 + seed);
            p[1] = static_cast<uint8_t>(y * 5 + seed * 7);
            p[2] = static_cast<uint8_t>(x + y * 2 + seed * 31);
            p[3] = 255;
        }
    return image;
}

// The pixels of a raw capture are RGBA rows in the image's own order, so they follow the header
// unchanged.
Bytes as_raw(const RgbaImage& image) {
    Bytes raw = make_raw_capture(image.width, image.height);
    std::copy(image.rgba.begin(), image.rgba.end(), raw.begin() + kRawCaptureHeader);
    return raw;
}

// Where the first pixel differs, for a failure message that can be read.
::testing::AssertionResult same_pixels(const Bytes& got, const Bytes& want) {
    auto g = raw_capture_size(got), w = raw_capture_size(want);
    if (!g || !w) return ::testing::AssertionFailure() << "not a raw capture";
    if (g->width != w->width || g->height != w->height)
        return ::testing::AssertionFailure() << g->width << "x" << g->height << " instead of " << w->width << "x"
                                             << w->height;
    // One offset serves both buffers, which is why the sizes are compared first. Offset 5126 past
    // the header, at width 1280, is pixel 1281 and so reported as (1,1), channel 2.
    for (size_t i = kRawCaptureHeader; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            size_t pixel = (i - kRawCaptureHeader) / 4;
            return ::testing::AssertionFailure()
                   << "pixel (" << pixel % g->width << "," << pixel / g->width << ") channel "
                   << (i - kRawCaptureHeader) % 4 << " is " << int(got[i]) << ", expected " << int(want[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// The condition is tried at least once. The deadline is looked at only between tries, so a slow
// condition can run past the 20 seconds.
bool wait_for(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The folder and the output list are made once and shared by the tests. The backgrounds stay on
// the outputs from one test to the next, so a test that compares pixels first shows its own.
class WaylandGrab : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(std::getenv("WAYLAND_DISPLAY") && std::getenv("SWAYSOCK"))
            << "run under scripts/with-sway.sh";
        folder_ = std::filesystem::temp_directory_path() / ("veltrox-wayland-grab-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        outputs_ = sway_outputs();
        ASSERT_EQ(outputs_.size(), 2u) << "the harness shows two outputs";
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    // Shows `seed`'s pattern on an output, pixel for pixel, and waits until grim sees it.
    static Bytes show_pattern(const SwayOutput& output, int seed) {
        RgbaImage image = pattern(output.rect.w, output.rect.h, seed);
        auto png = encode_png(image);
        EXPECT_TRUE(png) << png.error();
        auto file = folder_ / (output.name + "-" + std::to_string(seed) + ".png");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
        // The image has exactly the size of the output's mode, so centring it neither crops nor
        // leaves a border. The command can return before the new background is drawn, hence the
        // wait for the whole picture below.
        run("swaymsg output " + output.name + " bg " + file.string() + " center >/dev/null");
        Bytes want = as_raw(image);
        EXPECT_TRUE(wait_for([&] { return grim_reads(output.name) == want; }))
            << "grim never saw the pattern on " << output.name;
        return want;
    }

    // Keeps the order of outputs_, on which the tests rely when they match image i to output i.
    static std::vector<Rect> rects() {
        std::vector<Rect> result;
        for (const auto& o : outputs_) result.push_back(o.rect);
        return result;
    }

    static inline std::filesystem::path folder_;
    static inline std::vector<SwayOutput> outputs_;
};

// A way of reading the screen. The factory gives each test a reader of its own, and the name also
// supplies a seed in the region test.
struct Path {
    const char* name;
    std::unique_ptr<OutputReader> (*make)();
};

// The conversion to the base pointer is written inside each lambda, since a lambda turns into the
// function pointer only if its return type matches exactly.
const Path kPaths[] = {
    {"screencopy", [] { return std::unique_ptr<OutputReader>(std::make_unique<ScreencopyReader>()); }},
    {"portal", [] { return std::unique_ptr<OutputReader>(std::make_unique<PortalScreenshotReader>()); }},
};

// Compares by index, so the monitors must also come in the order in which sway lists its outputs.
TEST_F(WaylandGrab, MonitorsAreTheOutputsInPhysicalPixels) {
    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.name);
        WaylandScreenGrab grab(path.make());
        auto monitors = grab.monitors();
        ASSERT_TRUE(monitors) << monitors.error();
        ASSERT_EQ(monitors->size(), outputs_.size());
        for (size_t i = 0; i < outputs_.size(); ++i) {
            const Rect& r = outputs_[i].rect;
            EXPECT_EQ((*monitors)[i], (GrabMonitor{r.x, r.y, r.w, r.h, outputs_[i].scale})) << outputs_[i].name;
        }
    }
}

TEST_F(WaylandGrab, FreezeEqualsWhatGrimReadsOfEveryOutput) {
    std::vector<Bytes> want;
    // Seeds 1 and 2 keep the outputs apart. All patterns are up before the first grab, so both
    // readers are held against the same pictures.
    for (size_t i = 0; i < outputs_.size(); ++i) want.push_back(show_pattern(outputs_[i], static_cast<int>(i) + 1));
    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.name);
        WaylandScreenGrab grab(path.make());
        auto images = grab_monitors(grab, rects());
        ASSERT_TRUE(images) << images.error();
        ASSERT_EQ(images->size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(same_pixels((*images)[i], want[i])) << outputs_[i].name;
    }
}

TEST_F(WaylandGrab, RegionIsReadFreshFromTheOutputThatHoldsIt) {
    const SwayOutput& second = outputs_[1];
    show_pattern(second, 3);
    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.name);
        WaylandScreenGrab grab(path.make());
        // A listing keeps every output's picture for the freeze; a later region must not come from it.
        ASSERT_TRUE(grab.monitors());
        // The first letter of the name is the seed: 115 for "screencopy", 112 for "portal". Both
        // differ from each other and from the 3 shown at first, so a picture kept from the listing
        // cannot match.
        Bytes now = show_pattern(second, path.name[0]);
        // The grab takes global coordinates and the cut those within the output: with the output
        // at x 1280, the region starts at 1381 while the cut starts at 101.
        const Rect region{second.rect.x + 101, second.rect.y + 37, 250, 123};
        auto got = grab.grab(region);
        ASSERT_TRUE(got) << got.error();
        EXPECT_TRUE(same_pixels(*got, cut_raw(now, second.rect.w, {101, 37, 250, 123})));
    }
}

TEST_F(WaylandGrab, RegionsNoOutputHoldsWholeAreRefused) {
    // Starts 10 pixels before the first output's right edge and is 20 wide: for a width of 1280
    // from x 0 it spans 1270 to 1289.
    const Rect across{outputs_[0].rect.x + static_cast<int32_t>(outputs_[0].rect.w) - 10, 0, 20, 20};
    const Rect beyond{-50, -50, 10, 10};
    WaylandScreenGrab grab(std::make_unique<ScreencopyReader>());
    for (const Rect& r : {across, beyond}) {
        auto got = grab.grab(r);
        ASSERT_FALSE(got);
        // rfind from position 0 is a test for the prefix; what follows it in the message is left
        // open.
        EXPECT_EQ(got.error().rfind("캡처 영역이 한 화면 안에 있지 않습니다: ", 0), 0u) << got.error();
    }
    // A region without width is refused as well, though its corner lies at the origin; its message
    // is not checked.
    EXPECT_FALSE(grab.grab(Rect{0, 0, 0, 10}));
}

}  // namespace
}  // namespace veltrox
