#pragma once
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace veltrox {

using InstanceHandler = std::function<Result<std::string>(const std::string& request)>;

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

// The channel of the backend this build links, as the command line uses it.
std::unique_ptr<InstanceChannel> make_instance_channel();

}  // namespace veltrox
