#include "launch/instance_client.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

#include "core/instance_requests.h"
#include "platform/instance_channel.h"

namespace veltrox {

namespace {

std::string usage() {
    std::string text = "usage: veltrox [";
    for (std::string_view request : kInstanceRequests) {
        if (request != kInstanceRequests.front()) text += " | ";
        text += request;
    }
    return text + "]\n  with no argument, starts veltrox in the notification area\n";
}

}  // namespace

std::optional<int> run_instance_client(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    std::string_view request(argv[1]);
    if (request == "-h" || request == "--help") {
        std::cout << usage();
        return 0;
    }
    if (std::ranges::find(kInstanceRequests, request) == kInstanceRequests.end()) {
        std::cerr << usage();
        return 2;
    }
    auto answer = make_instance_channel()->send(std::string(request));
    if (!answer) {
        std::cerr << "veltrox: " << answer.error() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace veltrox
