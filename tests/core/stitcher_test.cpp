/*
 * Feeds the stitcher synthetic scroll frames and compares the joined image byte for byte with the
 * page they were cut from. The helpers make textured pages, cut rows out of them and stack them
 * between fixed bars, so the right result of a scroll is known beforehand. Footers carry a mark in
 * their alpha bytes, which shows the frame a footer came from without affecting the matching. The
 * last tests look at the row signatures on which the matching rests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/row_signature.h"
#include "core/stitcher.h"

namespace veltrox {
namespace {

// Mixes the three inputs into one byte, the same on each run, so textures are repeatable without
// stored images. Unsigned overflow wraps by definition; the shifts bring high bits down into the
// low byte that is returned.
uint8_t hashed(uint32_t a, uint32_t b, uint32_t seed) {
    uint32_t x = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    x ^= x >> 15, x *= 0x2C1B3C6Du, x ^= x >> 12, x *= 0x297A2D39u, x ^= x >> 15;
    return static_cast<uint8_t>(x);
}

// Every 4-column block of every row has its own colour, so no two rows look alike; with a
// period, row r repeats row r mod period.
RgbaImage textured(uint32_t width, uint32_t height, uint32_t seed, uint32_t period = 0) {
    RgbaImage image{width, height, Bytes(size_t{width} * height * 4)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // With a period of 40, row 45 is drawn from row 5 and is identical to it.
            const uint32_t row = period ? y % period : y;
            uint8_t* p = &image.rgba[(size_t{y} * width + x) * 4];
            // `x / 4 * 3 + ch` gives each block and channel its own input: x = 5 lies in block 1,
            // so its channels use 3, 4 and 5.
            for (uint32_t ch = 0; ch < 3; ++ch) p[ch] = hashed(row, x / 4 * 3 + ch, seed);
            p[3] = 255;
        }
    return image;
}

RgbaImage uniform(uint32_t width, uint32_t height, uint8_t grey) {
    RgbaImage image{width, height, Bytes(size_t{width} * height * 4, grey)};
    return image;
}

// Copies the rows from `top` up to but not including `top + count`, which must lie within the
// source.
RgbaImage rows_of(const RgbaImage& source, uint32_t top, uint32_t count) {
    const size_t stride = size_t{source.width} * 4;
    return {source.width, count,
            Bytes(source.rgba.begin() + static_cast<ptrdiff_t>(top * stride),
                  source.rgba.begin() + static_cast<ptrdiff_t>((top + count) * stride))};
}

// The parts must share one width and there must be at least one, since the width is taken from the
// first.
RgbaImage stacked(const std::vector<RgbaImage>& parts) {
    RgbaImage image{parts.front().width, 0, {}};
    for (const RgbaImage& part : parts) {
        image.height += part.height;
        image.rgba.insert(image.rgba.end(), part.rgba.begin(), part.rgba.end());
    }
    return image;
}

// Alpha takes no part in the signatures: a bar that looks the same but whose bytes tell frames apart.
RgbaImage marked(RgbaImage image, uint8_t mark) {
    // Starts at 3 and moves in steps of 4, which touches the alpha bytes alone. The image is taken
    // by value, so the caller's copy keeps its alpha.
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = mark;
    return image;
}

constexpr uint32_t kWidth = 200;

// A 600-row view of a long page under a fixed 50-row top bar and a 30-row bottom bar.
struct Page {
    uint32_t header = 50;
    uint32_t footer = 30;
    uint32_t view = 600;
    // Page and bars use different seeds, so a bar's rows do not match page rows by accident. The
    // 4000 rows bound the scroll position: `top + body()` must not go past them.
    RgbaImage content = textured(kWidth, 4000, 1);
    RgbaImage top_bar = textured(kWidth, 300, 2);
    RgbaImage bottom_bar = textured(kWidth, 300, 3);

    // With the default sizes 600 - 50 - 30 = 520 rows of the page are visible at a time.
    uint32_t body() const { return view - header - footer; }
    // The view scrolled to page row `top`. The mark goes on the bottom bar alone.
    RgbaImage frame(uint32_t top, uint8_t mark = 255) const {
        return stacked({rows_of(top_bar, 0, header), rows_of(content, top, body()),
                        marked(rows_of(bottom_bar, 0, footer), mark)});
    }
    // The image that should result when page rows `from` up to but not including `to` have been
    // gathered. `mark` names the frame whose footer must be at the end, the last one used.
    RgbaImage expected(uint32_t from, uint32_t to, uint8_t mark) const {
        return stacked({rows_of(top_bar, 0, header), rows_of(content, from, to - from),
                        marked(rows_of(bottom_bar, 0, footer), mark)});
    }
};

struct Step {
    // An absolute page row, while `delta` is relative to the frame before it and negative for a
    // move up.
    uint32_t top;
    bool allow_upward;
    StitchOutcome outcome;
    int32_t delta;
};

struct Scroll {
    const char* name;
    uint32_t first_top;
    std::vector<Step> steps;
    // Page rows the result must hold between its bars.
    uint32_t from, to;
    // Rows added above the place where the first frame began: starting at 500 and growing up to
    // 300 gives 200.
    uint32_t rows_above;
};

TEST(Stitcher, BuildsTheSourceRowsExactlyWithTheBarsOnce) {
    const Page page;
    const uint32_t e = page.body();
    // `to` is the lowest scroll position plus the body: steps to 300 show rows up to 820. Moving
    // back without upward growth still reports its delta but adds no rows, so the result starts at
    // the first frame's top. In the last case the final step of 50 is measured from row 100, which
    // shows that the position is followed through rows already held.
    const Scroll scrolls[] = {
        {"down 100 a step", 0, {{100, false, StitchOutcome::ok, 100}, {200, false, StitchOutcome::ok, 100},
                                {300, false, StitchOutcome::ok, 100}}, 0, 300 + e, 0},
        {"back without upward growth", 500, {{600, false, StitchOutcome::ok, 100},
                                             {450, false, StitchOutcome::ok, -150}}, 500, 600 + e, 0},
        {"back with upward growth", 500, {{600, true, StitchOutcome::ok, 100},
                                          {450, true, StitchOutcome::ok, -150},
                                          {300, true, StitchOutcome::ok, -150}}, 300, 600 + e, 200},
        {"uneven steps", 0, {{37, false, StitchOutcome::ok, 37}, {37 + 400, false, StitchOutcome::ok, 400},
                             {437 + 9, false, StitchOutcome::ok, 9}}, 0, 446 + e, 0},
        // 2000 → 100 lies beyond twice the frame body, so only the full range finds it.
        {"a jump back only the full range finds", 0,
         {{500, false, StitchOutcome::ok, 500}, {1000, false, StitchOutcome::ok, 500},
          {1500, false, StitchOutcome::ok, 500}, {2000, false, StitchOutcome::ok, 500},
          {100, false, StitchOutcome::ok, -1900}, {150, false, StitchOutcome::ok, 50}}, 0, 2000 + e, 0},
    };
    for (const Scroll& scroll : scrolls) {
        SCOPED_TRACE(scroll.name);
        Stitcher stitcher(page.frame(scroll.first_top), 40000);
        uint8_t mark = 255;
        for (const Step& step : scroll.steps) {
            SCOPED_TRACE(testing::Message() << "to " << step.top);
            // The mark counts down from 254, so each frame's footer is different. The comparison
            // below uses the last one, which requires the footer to be replaced even by a step
            // that adds no rows.
            const StitchStep result = stitcher.stitch(page.frame(step.top, --mark), step.allow_upward);
            EXPECT_EQ(result.outcome, step.outcome);
            EXPECT_EQ(result.delta, step.delta);
        }
        EXPECT_TRUE(stitcher.has_body());
        EXPECT_EQ(stitcher.header_rows(), page.header);
        EXPECT_EQ(stitcher.rows_above(), scroll.rows_above);
        const RgbaImage expected = page.expected(scroll.from, scroll.to, mark);
        EXPECT_EQ(stitcher.height(), expected.height);
        // Taking the image consumes the stitcher, so its counters are read before this.
        const RgbaImage image = std::move(stitcher).into_image();
        EXPECT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, expected.height);
        EXPECT_TRUE(image.rgba == expected.rgba);
    }
}

TEST(Stitcher, KeepsAtMostAThirdOfTheFrameAsTopBar) {
    Page page;
    // A bar of 250 rows in a 600-row frame is more than a third, so 200 are kept as header. The
    // other 50 have to come out right as body rows.
    page.header = 250;
    page.footer = 0;
    Stitcher stitcher(page.frame(0), 40000);
    EXPECT_EQ(stitcher.stitch(page.frame(100), false).delta, 100);
    EXPECT_EQ(stitcher.header_rows(), 200u);
    // The bar's rows below the cap became body rows, which the next frame finds in place.
    EXPECT_TRUE(std::move(stitcher).into_image().rgba == page.expected(0, 450, 255).rgba);
}

TEST(Stitcher, FramesWithoutMovementAddNothing) {
    const Page page;
    struct Case {
        const char* name;
        RgbaImage first, next;
    };
    // Until something moves there is no body and no known bar, and the first frame is held as it
    // came. In the alpha case even the new footer is not taken over, so the result still has the
    // first frame's mark.
    const Case cases[] = {
        {"identical frames", page.frame(0), page.frame(0)},
        {"only the alpha differs", page.frame(0), page.frame(0, 7)},
        // Every row is flat in both frames, so nothing is compared at all.
        {"uniform region", uniform(kWidth, 600, 90), uniform(kWidth, 600, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stitcher stitcher(c.first, 40000);
        const StitchStep step = stitcher.stitch(c.next, false);
        EXPECT_EQ(step.outcome, StitchOutcome::unchanged);
        EXPECT_EQ(step.delta, 0);
        EXPECT_FALSE(stitcher.has_body());
        EXPECT_EQ(stitcher.height(), 600u);
        EXPECT_EQ(stitcher.header_rows(), 0u);
        EXPECT_TRUE(std::move(stitcher).into_image().rgba == c.first.rgba);
    }
}

TEST(Stitcher, AMatchAtThePreviousOffsetKeepsTheRowsButTakesTheNewFooter) {
    const Page page;
    Stitcher stitcher(page.frame(0), 40000);
    ASSERT_EQ(stitcher.stitch(page.frame(100, 1), false).outcome, StitchOutcome::ok);
    // A fifth of the view changes in place (an animation), too much for the change test.
    RgbaImage animated = page.frame(100, 2);
    const RgbaImage other = textured(kWidth, 120, 9);
    // Overwrites frame rows 300 to 419, well inside the body. The result must show the rows as
    // first stored, not the changed ones, and still end with the footer marked 2.
    std::copy(other.rgba.begin(), other.rgba.end(), animated.rgba.begin() + 300 * kWidth * 4);
    const StitchStep step = stitcher.stitch(animated, false);
    EXPECT_EQ(step.outcome, StitchOutcome::unchanged);
    EXPECT_EQ(step.delta, 0);
    EXPECT_TRUE(std::move(stitcher).into_image().rgba == page.expected(0, 100 + page.body(), 2).rgba);
}

TEST(Stitcher, AFirstMovingFrameThatMatchesNothingFormsNoBody) {
    const Page page;
    Stitcher stitcher(page.frame(0), 40000);
    // Has the same bars but a different page between them, so there is movement and no offset that
    // fits.
    Page elsewhere;
    elsewhere.content = textured(kWidth, 1000, 77);
    const StitchStep step = stitcher.stitch(elsewhere.frame(0), false);
    EXPECT_EQ(step.outcome, StitchOutcome::no_match);
    EXPECT_FALSE(stitcher.has_body());
    EXPECT_EQ(stitcher.height(), 600u);
    EXPECT_EQ(stitcher.header_rows(), 0u);
    // The next frame that moves forms the body afresh.
    EXPECT_EQ(stitcher.stitch(page.frame(100, 5), false).outcome, StitchOutcome::ok);
    EXPECT_TRUE(std::move(stitcher).into_image().rgba == page.expected(0, 100 + page.body(), 5).rgba);
}

TEST(Stitcher, EquallyGoodOffsetsGoToTheNearestThenTheLaterInScoreOrder) {
    // Rows repeat every 40: moving by 20 matches equally well at -20 and +20 (and every 40 around).
    const RgbaImage content = textured(kWidth, 1000, 4, 40);
    Stitcher stitcher(rows_of(content, 0, 200), 40000);
    const StitchStep step = stitcher.stitch(rows_of(content, 20, 200), false);
    EXPECT_EQ(step.outcome, StitchOutcome::ok);
    // Both candidates are 20 rows away, so distance cannot decide between them, and the tie goes
    // to the downward move. The image then grows from 200 to 220 rows.
    EXPECT_EQ(step.delta, 20);
    EXPECT_EQ(stitcher.height(), 220u);
    EXPECT_TRUE(std::move(stitcher).into_image().rgba == rows_of(content, 0, 220).rgba);
}

TEST(Stitcher, StopsGrowingAtTheHeightLimit) {
    const Page page;
    struct Case {
        uint32_t max_rows;
        uint32_t full_at_step;  // index of the first step answered full
    };
    // The limit is compared before a step is added, and a step that starts below it is added
    // whole. With 801 the third step starts at 800 rows and takes the image to 900; with 800 that
    // same step is already answered full.
    for (const Case c : {Case{600, 0}, Case{700, 1}, Case{800, 2}, Case{801, 3}}) {
        SCOPED_TRACE(c.max_rows);
        Stitcher stitcher(page.frame(0), c.max_rows);
        uint32_t top = 0;
        for (uint32_t i = 0; i < c.full_at_step; ++i)
            ASSERT_EQ(stitcher.stitch(page.frame(top += 100), false).outcome, StitchOutcome::ok);
        const uint32_t height = stitcher.height();
        const StitchStep full = stitcher.stitch(page.frame(top + 100), false);
        EXPECT_EQ(full.outcome, StitchOutcome::full);
        EXPECT_EQ(full.delta, 0);
        EXPECT_EQ(stitcher.height(), height);
        // A still frame is still told apart from a moving one.
        EXPECT_EQ(stitcher.stitch(page.frame(top), false).outcome, StitchOutcome::unchanged);
        const RgbaImage image = std::move(stitcher).into_image();
        EXPECT_EQ(image.height, height);
        EXPECT_TRUE(image.rgba == (c.full_at_step ? page.expected(0, top + page.body(), 255) : page.frame(0)).rgba);
    }
}

TEST(Stitcher, RefusesFramesItCannotUse) {
    const Page page;
    Stitcher stitcher(page.frame(0), 40000);
    ASSERT_EQ(stitcher.stitch(page.frame(100), false).outcome, StitchOutcome::ok);
    // The sizes are one column too wide, one row short, or zero, and the last frame has too few
    // bytes for its size, which would mean reading past the buffer if it were used.
    const RgbaImage bad[] = {
        textured(kWidth + 1, 600, 1), textured(kWidth, 599, 1), {0, 0, {}}, {kWidth, 0, {}},
        {kWidth, 600, Bytes(10)},  // fewer pixels than its size says
    };
    for (const RgbaImage& frame : bad) {
        const StitchStep step = stitcher.stitch(frame, true);
        EXPECT_EQ(step.outcome, StitchOutcome::no_match);
        EXPECT_EQ(step.delta, 0);
    }
    // The delta is 100, measured from the frame at row 100: refused frames do not become the
    // reference for the next one.
    EXPECT_EQ(stitcher.stitch(page.frame(200), false).delta, 100);
    EXPECT_TRUE(std::move(stitcher).into_image().rgba == page.expected(0, 200 + page.body(), 255).rgba);
}

TEST(Stitcher, AnEmptyFirstFrameIsGivenBack) {
    // The last one claims 4 x 4 pixels, which takes 64 bytes, but holds 3. Size and bytes come
    // back exactly as given, and `height()` repeats the claimed height without any rows behind it.
    const RgbaImage empties[] = {{0, 0, {}}, {0, 5, {}}, {4, 0, {}}, {4, 4, Bytes(3)}};
    for (const RgbaImage& empty : empties) {
        Stitcher stitcher(empty, 40000);
        EXPECT_EQ(stitcher.stitch(empty, false).outcome, StitchOutcome::no_match);
        EXPECT_EQ(stitcher.height(), empty.height);
        const RgbaImage back = std::move(stitcher).into_image();
        EXPECT_EQ(back.width, empty.width);
        EXPECT_EQ(back.height, empty.height);
        EXPECT_EQ(back.rgba, empty.rgba);
    }
}

// Black where the pixel was light and white where it was dark: a change no strip average can miss.
void invert(RgbaImage& row, uint32_t x) {
    uint8_t* p = &row.rgba[x * 4];
    // The weights add up to 256, so the test against 128 * 256 asks whether the brightness is at
    // least 128, without dividing.
    const uint8_t to = 77 * p[0] + 150 * p[1] + 29 * p[2] >= 128 * 256 ? 0 : 255;
    p[0] = p[1] = p[2] = to;
}

TEST(StitcherSignature, LeavesTheScrollBarColumnsOutFromWidth97) {
    struct Case {
        uint32_t width;
        uint32_t strips;
        uint32_t columns;
    };
    // Above 96 columns the 24 on the right are left out: 97 leaves 73 and 200 leaves 176. There is
    // one strip per remaining column, up to 96 strips, so at width 200 the 176 columns share 96.
    for (const Case c : {Case{1, 1, 1}, Case{5, 5, 5}, Case{96, 96, 96}, Case{97, 73, 73}, Case{200, 96, 176}}) {
        SCOPED_TRACE(c.width);
        RgbaImage row = textured(c.width, 1, 5);
        const RowSignature before = row_signatures(row).at(0);
        EXPECT_EQ(before.count, c.strips);
        // Changes just the columns that are left out, so no bin may move.
        for (uint32_t x = c.columns; x < c.width; ++x) invert(row, x);
        EXPECT_EQ(row_signatures(row).at(0).bins, before.bins);
        // The last signed column lands in the last strip.
        invert(row, c.columns - 1);
        const RowSignature after = row_signatures(row).at(0);
        EXPECT_NE(after.bins[c.strips - 1], before.bins[c.strips - 1]);
        // The other strips must stay the same, which shows that a column counts towards one strip
        // and does not spill into its neighbour.
        EXPECT_TRUE(std::equal(after.bins.begin(), after.bins.begin() + c.strips - 1, before.bins.begin()));
    }
}

TEST(StitcherSignature, WeighsTheChannelsAndIgnoresAlpha) {
    struct Case {
        uint8_t r, g, b, a;
        uint8_t brightness;
    };
    // The expected values are the weights 77, 150 and 29 over 256, cut off rather than rounded:
    // 255 * 77 / 256 is 76.7 and gives 76. Equal channels keep their value, so 200 stays 200.
    for (const Case c : {Case{255, 0, 0, 255, 76}, Case{0, 255, 0, 0, 149}, Case{0, 0, 255, 9, 28},
                         Case{200, 200, 200, 1, 200}}) {
        const RgbaImage pixel{1, 1, {c.r, c.g, c.b, c.a}};
        const RowSignature signature = row_signatures(pixel).at(0);
        EXPECT_EQ(signature.bins[0], c.brightness);
        EXPECT_EQ(signature.mean, static_cast<float>(c.brightness));
        EXPECT_TRUE(signature.flat);
    }
    // Bins 0 and 3 apart are no longer flat; 2 apart still are.
    const RgbaImage two{2, 1, {10, 10, 10, 255, 13, 13, 13, 255}};
    EXPECT_FALSE(row_signatures(two).at(0).flat);
    const RgbaImage near_two{2, 1, {10, 10, 10, 255, 12, 12, 12, 255}};
    EXPECT_TRUE(row_signatures(near_two).at(0).flat);
    // The mean keeps its fraction: 10 and 13 give 11.5.
    EXPECT_EQ(row_signatures(two).at(0).mean, 11.5f);
}

}  // namespace
}  // namespace veltrox
