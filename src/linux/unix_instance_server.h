#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/result.h"
#include "platform/instance_channel.h"
#include "platform/instance_serving.h"

namespace veltrox {

struct UnixServerLimits {
    // For the whole request line, however slowly it trickles in, and again for the answer's way out.
    std::chrono::milliseconds request_deadline;
    // Connections open at once; beyond it the oldest one still sending its request gives way.
    int max_open;
    // Requests handled at once; the rest wait their turn with their request read.
    int max_running;
};

// One thread reads every connection at once, so a silent client costs one descriptor and holds up
// nobody; each complete request runs on a thread of its own, and only while its client still waits.
class UnixInstanceServer {
public:
    // Serves `listen_fd` (non-blocking, owned by the caller) until destroyed.
    static Result<std::unique_ptr<UnixInstanceServer>> start(int listen_fd, UnixServerLimits limits,
                                                             InstanceHandler handler);
    // Answers already on their way (the one to "quit" above all) get time to go out; a handler that
    // never returns is left behind, holding only the shared state.
    ~UnixInstanceServer();

private:
    UnixInstanceServer() = default;

    std::shared_ptr<InstanceServing> serving_;
    std::thread loop_;
};

}  // namespace veltrox
