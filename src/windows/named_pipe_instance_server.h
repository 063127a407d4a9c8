#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "base/result.h"
#include "platform/instance_channel.h"
#include "platform/instance_serving.h"
#include "windows/win32_user_sid.h"

namespace veltrox {

struct PipeServerLimits {
    // For the whole request line, however slowly it trickles in, and again for the answer's way out.
    std::chrono::milliseconds request_deadline;
    // Connections open at once; beyond it the oldest one still sending its request gives way.
    int max_open;
    // Requests handled at once; the rest wait their turn with their request read.
    int max_running;
};

// One thread waits on a completion port for every pipe instance, so a silent client costs one instance
// and holds up nobody; each complete request runs on a thread of its own, and only while its client waits.
class NamedPipeInstanceServer {
public:
    // Serves `first` (overlapped, taken over) and the instances `make_instance` adds, to clients running as `user`.
    static Result<std::unique_ptr<NamedPipeInstanceServer>> start(HANDLE first, std::function<HANDLE()> make_instance,
                                                                  SidBytes user, PipeServerLimits limits,
                                                                  InstanceHandler handler);
    // Answers already on their way (the one to "quit" above all) get time to go out; a handler that
    // never returns is left behind, holding only the shared state.
    ~NamedPipeInstanceServer();

private:
    NamedPipeInstanceServer() = default;

    std::shared_ptr<InstanceServing> serving_;
    std::thread loop_;
};

}  // namespace veltrox
