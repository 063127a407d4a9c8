#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "base/bytes.h"
#include "base/result.h"

// Kept opaque so users of this header do not inherit Xlib's macros.
typedef struct _XDisplay Display;

namespace veltrox::x11 {

// Reads a drawable's pixels into the raw capture layout, through shared memory while the server allows it.
// One reader per connection; the segment is kept while reads keep the same size.
class PixelReader {
public:
    // `failed_since_last_check` round-trips and tells whether a request since its last call failed.
    explicit PixelReader(std::function<bool()> failed_since_last_check);
    ~PixelReader();
    PixelReader(const PixelReader&) = delete;
    PixelReader& operator=(const PixelReader&) = delete;

    Result<Bytes> read(Display* display, unsigned long drawable, int x, int y, uint32_t width, uint32_t height);
    // Gives the segment back; call while the connection is still open.
    void release();

private:
    struct SharedImage;
    std::function<bool()> failed_;
    std::unique_ptr<SharedImage> shared_;
    bool shm_usable_ = true;
};

}  // namespace veltrox::x11
