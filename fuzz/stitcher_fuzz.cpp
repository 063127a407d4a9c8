/*
 * Drives a Stitcher with up to 64 frames chosen by the input and checks its state after each one.
 * The leading bytes fix the frame size, the row limit and the look of a generated page; then a
 * control byte per step picks a cut from that page, a cut under a fixed bar, or raw bytes in the
 * same or a free size. State read before a step is compared with the state after it, and at the
 * end the finished image is checked against the first frame.
 */
#include <algorithm>
#include <cstdint>

#include "core/stitcher.h"
#include "fuzz_check.h"

using namespace veltrox;

namespace {

// Reads the input front to back; past its end every byte is 0.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

// The same row, column and seed give the same byte, so overlapping cuts agree without the page
// being stored.
uint8_t hashed(uint32_t row, uint32_t column, uint32_t seed) {
    uint32_t x = row * 0x9E3779B1u ^ column * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    x ^= x >> 15, x *= 0x2C1B3C6Du, x ^= x >> 13;
    return static_cast<uint8_t>(x);
}

// A tall page to cut frames from, so that frames overlap and really stitch; `period` 0 means no repeats,
// small `levels` give near-flat rows.
struct Page {
    // levels must not be 0, as at() takes a remainder by it.
    uint32_t width, seed, period, levels;
    uint8_t at(uint32_t row, uint32_t x, uint32_t channel) const {
        const uint32_t r = period ? row % period : row;
        // Columns share a colour in pairs, and each channel hashes its own column number. The
        // levels are spread over the byte range: 2 give 0 or 255, 42 give steps of 6 up to 246.
        // The max avoids dividing by zero when there is one level.
        return static_cast<uint8_t>(hashed(r, x / 2 * 3 + channel, seed) % levels * (255 / std::max(levels - 1, 1u)));
    }
};

RgbaImage cut(const Page& page, uint32_t height, uint32_t top, uint32_t bar_rows) {
    RgbaImage frame{page.width, height, Bytes(size_t{page.width} * height * 4)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < page.width; ++x) {
            // Bar rows are taken from 100000 on, far beyond the page rows that cuts reach, since
            // top is at most 255 and frames have at most 64 rows.
            uint8_t* p = &frame.rgba[(size_t{y} * page.width + x) * 4];
            // The bar shows the same rows whatever the page's position.
            const uint32_t row = y < bar_rows ? 100000 + y : top + y;
            for (uint32_t ch = 0; ch < 3; ++ch) p[ch] = page.at(row, x, ch);
            p[3] = 255;
        }
    return frame;
}

// Alpha comes from the input too, so these frames need not be opaque.
RgbaImage from_bytes(Input& input, uint32_t width, uint32_t height) {
    RgbaImage frame{width, height, Bytes(size_t{width} * height * 4)};
    for (uint8_t& byte : frame.rgba) byte = input.next();
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input{data, size};
    // Sides run from 0 to 64, so empty frames are tried as well.
    const uint32_t w = input.next() % 65, h = input.next() % 65;
    const uint32_t max_rows = input.next();
    const uint8_t look = input.next();
    // One byte sets both traits: 28 is divisible by 4, giving period 8 + 28 = 36, and by 7, giving
    // 2 levels. A look of 7 gives 2 levels without repeats.
    const Page page{w, look, look % 4 == 0 ? 8u + look % 32 : 0u, 2u + look % 7 * 40};

    // Half-way down the page, so frames can show rows above it as well as below.
    RgbaImage first = cut(page, h, 128, h ? (look >> 3) % h : 0);
    // first is not moved in, because the last check compares against it.
    Stitcher stitcher(first, max_rows);
    FUZZ_CHECK(stitcher.height() == h && !stitcher.has_body());
    for (int steps = 0; steps < 64 && !input.done(); ++steps) {
        // Bit 0 allows upward growth, bits 1 and 2 pick the kind of frame, and the rest size the
        // bar. With h above 5, 43 means upward, case 1, 5 bar rows.
        const uint8_t control = input.next();
        const bool allow_upward = control & 1;
        RgbaImage frame;
        switch (control >> 1 & 3) {
            case 0: frame = cut(page, h, input.next(), 0); break;
            case 1: frame = cut(page, h, input.next(), h ? (control >> 3) % h : 0); break;
            case 2: frame = from_bytes(input, w, h); break;
            default: {
                // Read in its own statement, since the order in which arguments are evaluated is
                // unspecified and the same input must give the same frame.
                const uint32_t other_w = input.next() % 65;
                frame = from_bytes(input, other_w, input.next() % 65);
                break;
            }
        }
        // Taken before the frame is moved away below.
        const bool same_size = frame.width == w && frame.height == h;
        const uint32_t before = stitcher.height();
        const bool had_body = stitcher.has_body();
        const StitchStep step = stitcher.stitch(std::move(frame), allow_upward);

        FUZZ_CHECK(step.outcome <= StitchOutcome::full);
        FUZZ_CHECK(step.outcome == StitchOutcome::ok || step.delta == 0);
        if (!same_size || w == 0 || h == 0) FUZZ_CHECK(step.outcome == StitchOutcome::no_match);
        if (step.outcome == StitchOutcome::no_match || step.outcome == StitchOutcome::full)
            FUZZ_CHECK(stitcher.height() == before && stitcher.has_body() == had_body);
        if (step.outcome == StitchOutcome::ok) FUZZ_CHECK(stitcher.has_body());
        // Once there is a body it stays, and the image never shrinks.
        if (had_body) FUZZ_CHECK(stitcher.has_body() && stitcher.height() >= before);
        if (!stitcher.has_body()) {
            FUZZ_CHECK(stitcher.height() == h && stitcher.header_rows() == 0 && stitcher.rows_above() == 0);
        } else {
            FUZZ_CHECK(stitcher.header_rows() <= h / 3);
            FUZZ_CHECK(stitcher.rows_above() <= stitcher.height());
            // The limit is checked before a step, so it is passed by less than one frame.
            FUZZ_CHECK(stitcher.height() < std::max(max_rows, h) + h);
        }
    }

    // Read first, because into_image takes the contents out of the stitcher.
    const uint32_t height = stitcher.height();
    const uint32_t header = stitcher.header_rows();
    const RgbaImage image = std::move(stitcher).into_image();
    FUZZ_CHECK(image.width == w && image.height == height);
    FUZZ_CHECK(image.rgba.size() == size_t{w} * height * 4);
    // The header must be the first frame's top rows, byte for byte; with no header the range is
    // empty and passes.
    FUZZ_CHECK(std::equal(image.rgba.begin(), image.rgba.begin() + size_t{w} * header * 4, first.rgba.begin()));
    return 0;
}
