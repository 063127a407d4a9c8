// Stitch time per frame of a 1000 × 800 region while the image grows to 20,000 rows, for frames the
// near range finds and for jumps back that only the full range finds. Build Release and run: stitch_bench
// Wall time and the thread's CPU time are shown apart: on a busy machine only the latter is steady.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <time.h>

#include "core/stitcher.h"

namespace veltrox {
namespace {

constexpr uint32_t kWidth = 1000;
constexpr uint32_t kView = 800;
constexpr uint32_t kGrowTo = 20000;
constexpr uint32_t kStep = 150;

// Text-like texture: every 8-column block of every row has its own shade.
RgbaImage page(uint32_t height) {
    RgbaImage image{kWidth, height, Bytes(size_t{kWidth} * height * 4)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint32_t h = y * 0x9E3779B1u ^ (x / 8) * 0x85EBCA77u;
            h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 13;
            uint8_t* p = &image.rgba[(size_t{y} * kWidth + x) * 4];
            p[0] = static_cast<uint8_t>(h), p[1] = static_cast<uint8_t>(h >> 8), p[2] = static_cast<uint8_t>(h >> 16);
            p[3] = 255;
        }
    return image;
}

RgbaImage view_at(const RgbaImage& source, uint32_t top) {
    const size_t stride = size_t{kWidth} * 4;
    const auto start = source.rgba.begin() + static_cast<ptrdiff_t>(top * stride);
    return {kWidth, kView, Bytes(start, start + static_cast<ptrdiff_t>(kView * stride))};
}

double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Timings {
    std::vector<double> wall_ms;
    std::vector<double> cpu_ms;
    uint32_t misses = 0;
};

// Times one stitch, the frame already cut so only the stitcher is measured.
void timed_stitch(Stitcher& stitcher, RgbaImage frame, Timings& timings) {
    const double cpu_start = cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    const StitchStep step = stitcher.stitch(std::move(frame), false);
    const auto end = std::chrono::steady_clock::now();
    timings.cpu_ms.push_back(cpu_ms() - cpu_start);
    timings.wall_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    if (step.outcome != StitchOutcome::ok) ++timings.misses;
}

void report(const char* name, const char* clock, std::vector<double> ms, double target_ms) {
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double worst = ms.back();
    std::printf("%-4s %-4s %3zu frames  median %6.2f ms  worst %6.2f ms  target %2.0f ms: median/target %.2f, "
                "worst/target %.2f\n",
                name, clock, ms.size(), median, worst, target_ms, median / target_ms, worst / target_ms);
}

void report(const char* name, const Timings& timings, double target_ms) {
    report(name, "wall", timings.wall_ms, target_ms);
    report(name, "cpu", timings.cpu_ms, target_ms);
    if (timings.misses) std::printf("%s: %u frames did not stitch\n", name, timings.misses);
}

int run() {
    const RgbaImage source = page(kGrowTo + kView);
    Stitcher stitcher(view_at(source, 0), 40000);
    Timings near;
    for (uint32_t top = kStep; top + kView <= source.height && stitcher.height() < kGrowTo; top += kStep)
        timed_stitch(stitcher, view_at(source, top), near);
    std::printf("image height %u rows\n", stitcher.height());

    // Back and forth between far-apart earlier parts: never within twice the frame of the last offset.
    Timings full;
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t top = (i % 2 ? 11000 : 500) + (i / 2) * 200;
        timed_stitch(stitcher, view_at(source, top), full);
    }
    report("near", near, 5);
    report("full", full, 50);
    return near.misses + full.misses == 0 ? 0 : 1;
}

}  // namespace
}  // namespace veltrox

int main() { return veltrox::run(); }
