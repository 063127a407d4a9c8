#pragma once
#include <functional>
#include <string>

#include "base/result.h"

namespace veltrox {

// One running instance per user; other launches talk to it with one-line requests.
class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;
    // Claims the instance; false when another instance already holds it.
    virtual Result<bool> claim() = 0;
    // Serves requests off the caller's thread; the handler's text is the answer. A request runs only while
    // its client still waits for it (instance_request_line.h), and no client can hold up another.
    virtual Status serve(std::function<Result<std::string>(const std::string& request)> handler) = 0;
    // Client side: sends one request to the running instance, with the moment it stops waiting.
    virtual Result<std::string> send(const std::string& request) = 0;
};

}  // namespace veltrox
