/*
 * Joins overlapping frames of scrolling content into one tall image. Rows are compared through
 * signatures: a frame that hardly differs from the previous one is reported as unchanged,
 * otherwise the first moving frame splits off fixed bars at top and bottom, and the rows between
 * them become the body. For each moving frame a coarse pass over row means picks a few offsets, a
 * finer pass compares signatures, and rows beyond the body's ends are added. A frame without a
 * match leaves the stored state as it was. into_image finally puts header, body and footer
 * together.
 */
#include "core/stitcher.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "core/row_signature.h"

namespace veltrox {
namespace {

// Overlap an offset needs with the stored rows, at either end, to count at all.
constexpr int64_t kMinOverlap = 8;
// Bounds how many offsets one search hands from the cheap mean comparison to fine_score.
constexpr size_t kFineCandidates = 8;
constexpr double kUnchangedShare = 0.85;
constexpr double kAcceptedShare = 0.7;

// The stored rows between the fixed bars. Global row g sits at index g - base in both deques, so a
// row and its signature must be added together at the same end. Global row 0 is the first frame's
// first body row; growth at the front makes base negative and leaves existing numbers valid.
struct Body {
    std::deque<Bytes> rows;
    std::deque<RowSignature> sigs;  // parallel to `rows`
    int64_t base = 0;               // global row number of the front
    // Global row where the first body row of the last accepted frame landed; the next search
    // starts around it.
    int64_t last_offset = 0;
    uint32_t header = 0;
    uint32_t footer = 0;
    Bytes footer_bytes;

    int64_t end() const { return base + static_cast<int64_t>(sigs.size()); }
    uint64_t height() const { return sigs.size() + uint64_t{header} + footer; }
};

// Widening to size_t before multiplying keeps the size from wrapping in 32 bits. pixel_rows relies
// on this check, since it does no bounds check itself.
bool usable(const RgbaImage& frame) {
    return frame.width > 0 && frame.height > 0 && frame.rgba.size() == size_t{frame.width} * frame.height * 4;
}

Bytes pixel_rows(const RgbaImage& frame, uint32_t from, uint32_t count) {
    const size_t stride = size_t{frame.width} * 4;
    const auto start = frame.rgba.begin() + static_cast<ptrdiff_t>(from * stride);
    return Bytes(start, start + static_cast<ptrdiff_t>(count * stride));
}

// Pairs that are flat in both frames say nothing about movement and are skipped; if no other pair
// is left, the frame counts as unmoved. With 200 pairs compared, 180 matches mean no movement and
// 160 mean movement.
bool shows_no_movement(std::span<const RowSignature> before, std::span<const RowSignature> now) {
    size_t compared = 0, matched = 0;
    for (size_t i = 0; i < std::min(before.size(), now.size()); ++i) {
        if (before[i].flat && now[i].flat) continue;
        ++compared;
        if (rows_match(before[i], now[i])) ++matched;
    }
    return compared == 0 || static_cast<double>(matched) >= kUnchangedShare * static_cast<double>(compared);
}

// The bars that did not move between the first frame and the first moving one, each at most a third.
Body form_body(const RgbaImage& first, std::span<const RowSignature> before, std::span<const RowSignature> now) {
    const uint32_t h = first.height;
    uint32_t top = 0, bottom = 0;
    while (top < h && rows_match(before[top], now[top])) ++top;
    while (bottom < h && rows_match(before[h - 1 - bottom], now[h - 1 - bottom])) ++bottom;
    Body body;
    // The cap keeps content that happens to match from being taken for a bar: with 900 rows of
    // which the top 400 match, the header is 300. Two capped bars still leave at least a third of
    // the frame, so the body is never empty.
    body.header = std::min(top, h / 3);
    body.footer = std::min(bottom, h / 3);
    const size_t stride = size_t{first.width} * 4;
    for (uint32_t y = body.header; y < h - body.footer; ++y) {
        const auto row = first.rgba.begin() + static_cast<ptrdiff_t>(y * stride);
        body.rows.emplace_back(row, row + static_cast<ptrdiff_t>(stride));
        body.sigs.push_back(before[y]);
    }
    body.footer_bytes = pixel_rows(first, h - body.footer, body.footer);
    return body;
}

struct Candidate {
    int64_t offset;
    float score;
};

// The best few offsets in lo … hi by mean distance over the textured frame rows that land inside the body.
// Looping rows outside and offsets inside keeps each offset's sum in row order while the inner
// loop runs over contiguous floats.
std::vector<Candidate> coarse_candidates(const Body& body, std::span<const RowSignature> frame_body, int64_t lo,
                                         int64_t hi) {
    const auto range = static_cast<size_t>(hi - lo + 1);
    const int64_t e = static_cast<int64_t>(frame_body.size());
    // Global rows that some offset in the range can reach. Their means are copied out of the deque
    // so that the inner loop can read them as one array, whose index 0 is first_row.
    const int64_t first_row = std::max(body.base, lo);
    const int64_t last_row = std::min(body.end(), hi + e);
    std::vector<float> stored_means(static_cast<size_t>(std::max<int64_t>(last_row - first_row, 0)));
    for (int64_t g = first_row; g < last_row; ++g)
        stored_means[static_cast<size_t>(g - first_row)] = body.sigs[static_cast<size_t>(g - body.base)].mean;

    std::vector<float> sums(range, 0.0f);
    // Each row counts for a contiguous run of offsets: mark its ends, add up afterwards.
    std::vector<int32_t> count_steps(range + 1, 0);
    for (int64_t j = 0; j < e; ++j) {
        const RowSignature& row = frame_body[static_cast<size_t>(j)];
        if (row.flat) continue;
        // The offsets that put frame row j on a stored row. With base 0, end 100, lo -42 and hi
        // 92, row 10 counts for -10 to 89, since offset 90 would put it on row 100, past the end.
        // That run adds one at index 32 and takes it off at index 132.
        const int64_t from = std::max(lo, body.base - j);
        const int64_t to = std::min(hi, body.end() - 1 - j);
        if (from > to) continue;
        ++count_steps[static_cast<size_t>(from - lo)];
        --count_steps[static_cast<size_t>(to - lo + 1)];
        const float mean = row.mean;
        float* __restrict sum = sums.data() + (from - lo);
        const float* __restrict stored = stored_means.data() + (from + j - first_row);
        const auto n = static_cast<size_t>(to - from + 1);
        for (size_t i = 0; i < n; ++i) sum[i] += std::fabs(mean - stored[i]);
    }
    std::vector<Candidate> candidates;
    int32_t count = 0;
    for (size_t i = 0; i < range; ++i) {
        count += count_steps[i];
        // The count covers textured rows alone, so an overlap made up mostly of flat rows can
        // still fall short. Passing it also means the division below is never by zero.
        if (count >= kMinOverlap)
            candidates.push_back({lo + static_cast<int64_t>(i), sums[i] / static_cast<float>(count)});
    }
    // Lowest score first by the floats' total order, equal scores in ascending offset order: a
    // stable sort's order, of which only the first few are ever looked at.
    const auto keep = std::min(candidates.size(), kFineCandidates);
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<ptrdiff_t>(keep), candidates.end(),
                      [](const Candidate& a, const Candidate& b) {
                          const auto order = std::strong_order(a.score, b.score);
                          return order < 0 || (order == 0 && a.offset < b.offset);
                      });
    candidates.resize(keep);
    return candidates;
}

struct FineScore {
    size_t compared = 0;
    size_t matched = 0;
    // The lower bound of 1 turns a comparison without rows into ratio 0 instead of 0/0.
    double ratio() const { return static_cast<double>(matched) / static_cast<double>(std::max<size_t>(compared, 1)); }
};

FineScore fine_score(const Body& body, std::span<const RowSignature> frame_body, int64_t offset) {
    FineScore score;
    for (size_t j = 0; j < frame_body.size(); ++j) {
        const int64_t g = offset + static_cast<int64_t>(j);
        if (frame_body[j].flat || g < body.base || g >= body.end()) continue;
        ++score.compared;
        if (rows_match(frame_body[j], body.sigs[static_cast<size_t>(g - body.base)])) ++score.matched;
    }
    return score;
}

std::optional<int64_t> search_range(const Body& body, std::span<const RowSignature> frame_body, int64_t lo,
                                    int64_t hi) {
    // A body and frame too short for the minimum overlap give an empty range; going on would turn
    // a negative length into a huge vector size.
    if (lo > hi) return std::nullopt;
    const std::vector<Candidate> candidates = coarse_candidates(body, frame_body, lo, hi);
    std::optional<int64_t> best;
    double best_ratio = 0;
    for (const Candidate& candidate : candidates) {
        const int64_t offset = candidate.offset;
        const FineScore score = fine_score(body, frame_body, offset);
        const double ratio = score.ratio();
        if (ratio < kAcceptedShare || score.compared < kMinOverlap) continue;
        // Equal ratios, common in repeating content, go to the offset nearer the last one: with
        // last_offset 100, offset 90 beats 130.
        const bool replaces = !best || ratio > best_ratio ||
                              (ratio == best_ratio &&
                               std::abs(offset - body.last_offset) <= std::abs(*best - body.last_offset));
        if (replaces) best = offset, best_ratio = ratio;
    }
    return best;
}

// Near the previous offset first: the full range grows with the whole image.
std::optional<int64_t> find_offset(const Body& body, std::span<const RowSignature> frame_body) {
    const int64_t e = static_cast<int64_t>(frame_body.size());
    // The limits leave kMinOverlap rows shared at either end. With base 0, 5000 stored rows and e
    // 500, the full range is -492 to 4992, while a last offset of 3000 narrows the first try to
    // 2000 to 4000.
    const int64_t lo = body.base - e + kMinOverlap;
    const int64_t hi = body.end() - kMinOverlap;
    if (auto near = search_range(body, frame_body, std::max(lo, body.last_offset - 2 * e),
                                 std::min(hi, body.last_offset + 2 * e)))
        return near;
    return search_range(body, frame_body, lo, hi);
}

}  // namespace

struct Stitcher::State {
    RgbaImage first;
    // Signatures of the last frame that was accepted or unchanged. Frames answered with no_match
    // or full do not replace them.
    std::vector<RowSignature> prev;
    uint32_t max_rows = 0;
    std::optional<Body> body;
};

Stitcher::Stitcher(RgbaImage first, uint32_t max_rows) : state_(std::make_unique<State>()) {
    // A frame that is empty or short of pixels never stitches; it is given back as it came.
    if (usable(first)) state_->prev = row_signatures(first);
    // Moved in after row_signatures has read the pixels. An unusable frame leaves prev empty, and
    // stitch turns away at its first check.
    state_->first = std::move(first);
    state_->max_rows = max_rows;
}

Stitcher::~Stitcher() = default;
Stitcher::Stitcher(Stitcher&&) noexcept = default;
Stitcher& Stitcher::operator=(Stitcher&&) noexcept = default;

StitchStep Stitcher::stitch(RgbaImage frame, bool allow_upward) {
    State& state = *state_;
    if (!usable(state.first) || !usable(frame) || frame.width != state.first.width ||
        frame.height != state.first.height)
        return {StitchOutcome::no_match, 0};
    std::vector<RowSignature> now = row_signatures(frame);
    if (shows_no_movement(state.prev, now)) {
        state.prev = std::move(now);
        return {StitchOutcome::unchanged, 0};
    }
    const uint32_t h = frame.height;
    // Checked before rows are added, so a step that starts below the limit is taken whole: at 990
    // rows with a limit of 1000, a step of 30 gives 1020 and the next moving frame is answered
    // with full.
    if (state.body ? state.body->height() >= state.max_rows : h >= state.max_rows) return {StitchOutcome::full, 0};

    const bool formed_now = !state.body;
    if (formed_now) state.body = form_body(state.first, state.prev, now);
    Body& body = *state.body;
    const uint32_t e = h - body.header - body.footer;
    const std::span<const RowSignature> frame_body(now.data() + body.header, e);
    const std::optional<int64_t> found = find_offset(body, frame_body);
    if (!found) {
        // Bars derived from a frame that did not fit are dropped, so the next moving frame forms
        // them anew.
        if (formed_now) state.body.reset();
        return {StitchOutcome::no_match, 0};
    }

    const int64_t offset = *found;
    const auto delta = static_cast<int32_t>(offset - body.last_offset);
    // end() is read again after each push, so the new rows follow on without a gap. With rows 0 to
    // 599 stored, e 500 and offset 130, frame rows 470 to 499 become global rows 600 to 629.
    for (uint32_t j = 0; j < e; ++j)
        if (offset + j >= body.end()) {
            body.rows.push_back(pixel_rows(frame, body.header + j, 1));
            body.sigs.push_back(frame_body[j]);
        }
    // Runs from the bottom row up because push_front reverses order: at offset -30 with base 0,
    // frame row 29 goes in first as global row -1 and row 0 last as -30. Without allow_upward
    // nothing is added, but last_offset still follows the frame.
    if (allow_upward)
        for (uint32_t j = e; j-- > 0;)
            if (offset + j < body.base) {
                body.rows.push_front(pixel_rows(frame, body.header + j, 1));
                body.sigs.push_front(frame_body[j]);
                --body.base;
            }
    // The footer comes from the latest accepted frame, whereas into_image takes the header from
    // the first.
    body.footer_bytes = pixel_rows(frame, h - body.footer, body.footer);
    body.last_offset = offset;
    state.prev = std::move(now);
    if (delta == 0) return {StitchOutcome::unchanged, 0};
    return {StitchOutcome::ok, delta};
}

uint32_t Stitcher::height() const {
    return state_->body ? static_cast<uint32_t>(state_->body->height()) : state_->first.height;
}

bool Stitcher::has_body() const { return state_->body.has_value(); }

uint32_t Stitcher::header_rows() const { return state_->body ? state_->body->header : 0; }

uint32_t Stitcher::rows_above() const {
    // base starts at 0 and drops by one per row added in front, so -30 means 30 rows above the
    // first frame's body.
    return state_->body ? static_cast<uint32_t>(std::max<int64_t>(-state_->body->base, 0)) : 0;
}

RgbaImage Stitcher::into_image() && {
    State state = std::move(*state_);
    *state_ = State{};
    // Without a body no movement was ever matched, so the first frame is handed back unchanged.
    if (!state.body) return std::move(state.first);
    Body& body = *state.body;
    RgbaImage image{state.first.width, static_cast<uint32_t>(body.height()), {}};
    image.rgba.reserve(size_t{image.width} * image.height * 4);
    const Bytes header = pixel_rows(state.first, 0, body.header);
    image.rgba.insert(image.rgba.end(), header.begin(), header.end());
    for (const Bytes& row : body.rows) image.rgba.insert(image.rgba.end(), row.begin(), row.end());
    image.rgba.insert(image.rgba.end(), body.footer_bytes.begin(), body.footer_bytes.end());
    return image;
}

}  // namespace veltrox
