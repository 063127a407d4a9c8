/*
 * Scripted replacements for the file dialogs and the autostart switch, which answer at once from
 * public fields.
 */
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/autostart.h"
#include "platform/dialogs.h"

namespace veltrox {

// Answers every dialog with the scripted result and records what was asked.
class FakeDialogs final : public Dialogs {
public:
    // Starts as a success holding no path, which is different from a failure; a test assigns a
    // path or an error to get the other outcomes.
    Result<std::optional<std::filesystem::path>> save_answer = std::optional<std::filesystem::path>{};
    Result<std::optional<std::filesystem::path>> folder_answer = std::optional<std::filesystem::path>{};
    std::vector<SaveDialogOptions> save_requests;
    std::vector<std::string> folder_titles;

    Result<std::optional<std::filesystem::path>> save_file(const SaveDialogOptions& options) override {
        // Recorded before answering, so requests count even when the scripted answer is a failure.
        save_requests.push_back(options);
        return save_answer;
    }
    Result<std::optional<std::filesystem::path>> pick_folder(const std::string& title) override {
        folder_titles.push_back(title);
        return folder_answer;
    }
};

class FakeAutostart final : public Autostart {
public:
    Result<bool> state = false;
    std::string refuse_with;  // set: changes fail with this text
    Result<bool> enabled() override { return state; }
    Status set_enabled(bool on) override {
        // A refused change leaves `state` untouched, so `enabled` keeps reporting the earlier
        // value.
        if (!refuse_with.empty()) return fail(refuse_with);
        state = on;
        return {};
    }
};

}  // namespace veltrox
