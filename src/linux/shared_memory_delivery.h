#pragma once
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "base/bytes.h"
#include "base/result.h"
#include "platform/app_scheme_rules.h"

namespace veltrox {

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
