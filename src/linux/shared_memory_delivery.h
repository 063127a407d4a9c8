#pragma once
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "base/bytes.h"
#include "base/result.h"

namespace veltrox {

// Answers this large travel to the page through shared memory; custom-scheme
// bodies crawl in 8 KiB chunks.
inline constexpr size_t kSharedMemoryThreshold = 256 * 1024;

// The largest body a page may send: room for an 8K picture's raw pixels (7680 × 4320 × 4 bytes).
inline constexpr size_t kLargestBody = size_t{128} << 20;
// The refusal of a larger one.
std::string body_too_large_text();

// A sealed memfd holding `bytes`; any thread.
Result<int> make_shared_memory(const Bytes& bytes);

// Hands the memfd to the page's web-process extension, which copies it into an
// ArrayBuffer stored under `call_id`; `done(true)` once the page holds it.
// Takes ownership of `fd`. UI thread.
void deliver_shared_memory(WebKitWebView* view, const std::string& call_id, int fd, size_t size,
                           std::function<void(bool delivered)> done);

// The bytes of a memfd a page's extension sent, which must be exactly `size` long. Does not close `fd`.
Result<Bytes> read_shared_memory(int fd, size_t size);

}  // namespace veltrox
