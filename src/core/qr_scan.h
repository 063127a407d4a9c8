#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/call.h"
#include "core/command_registry.h"

namespace veltrox {

// Integer luma, truncated; alpha is ignored.
uint8_t grey_level(uint8_t r, uint8_t g, uint8_t b);

struct FoundCode {
    int top = 0;  // smallest y of the code's four corners
    std::string text;
};

// Upper codes first; codes at the same height keep the order they were found in. Nothing is merged.
std::vector<std::string> texts_top_to_bottom(std::vector<FoundCode> found);

// The texts of every decodable QR code in a PNG body, top to bottom.
Answer scan_qr(const Call& call);

void register_qr_commands(CommandRegistry& commands);

}  // namespace veltrox
