#pragma once
#include <cstdint>
#include <memory>

#include "base/image.h"

namespace veltrox {

// Numeric values are part of the runner's log and stay fixed.
enum class StitchOutcome : uint8_t { ok = 0, unchanged = 1, no_match = 2, full = 3 };

struct StitchStep {
    StitchOutcome outcome = StitchOutcome::unchanged;
    // Rows the content moved since the previous accepted frame (positive: the view went down); 0 unless ok.
    int32_t delta = 0;
};

// Turns the frames of one scroll capture into one tall image. Pure computation: no I/O, no clock.
class Stitcher {
public:
    // `first` must not be empty; every later frame of another size is refused.
    Stitcher(RgbaImage first, uint32_t max_rows);
    ~Stitcher();
    Stitcher(Stitcher&&) noexcept;
    Stitcher& operator=(Stitcher&&) noexcept;

    StitchStep stitch(RgbaImage frame, bool allow_upward);
    // The first frame's height until a body exists, then header + body + footer rows.
    uint32_t height() const;
    bool has_body() const;
    // The fixed top bar's rows; 0 until a body exists.
    uint32_t header_rows() const;
    // Rows added above the first body row by upward growth.
    uint32_t rows_above() const;
    // The result; the stitcher is empty afterwards.
    RgbaImage into_image() &&;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace veltrox
