#pragma once

namespace veltrox {

// The user messages between the UI process and the web-process extension that carry
// large answers and bodies as sealed memfds, and the replies to each.
inline constexpr const char* kRawMessage = "veltrox:raw";
inline constexpr const char* kRawStoredReply = "veltrox:raw-stored";
inline constexpr const char* kRawRefusedReply = "veltrox:raw-refused";
inline constexpr const char* kBodyMessage = "veltrox:body";
inline constexpr const char* kBodyStoredReply = "veltrox:body-stored";
inline constexpr const char* kBodyRefusedReply = "veltrox:body-refused";
// Asks the web process to collect once a capture's pictures are let go of.
inline constexpr const char* kCollectMessage = "veltrox:collect";

}  // namespace veltrox
