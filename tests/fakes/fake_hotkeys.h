#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hotkeys.h"

namespace veltrox {

// Holds keys as records; combinations listed in `refused` fail with their message,
// as when another program holds them.
class FakeHotkeyRegistrar final : public HotkeyRegistrar {
public:
    std::vector<std::pair<Hotkey, std::string>> refused;
    // As a desktop that binds keys itself: what it was told each action is, and what it bound.
    bool binds_on_desktop = false;
    std::map<std::string, std::string> descriptions;
    std::map<std::string, std::string> triggers;

    void describe(const std::string& id, const std::string& label) override { descriptions[id] = label; }
    bool desktop_binds() const override { return binds_on_desktop; }
    std::map<std::string, std::string> desktop_triggers() override { return triggers; }

    void set_handler(std::function<void(const std::string&, bool)> on_key) override { handler_ = std::move(on_key); }
    Status register_hotkey(const std::string& id, const Hotkey& hotkey) override {
        std::lock_guard<std::mutex> held(mutex_);
        for (const auto& [key, message] : refused)
            if (key == hotkey) return fail(message);
        held_.emplace_back(id, hotkey);
        return {};
    }
    void unregister_all() override {
        std::lock_guard<std::mutex> held(mutex_);
        held_.clear();
    }

    std::vector<std::pair<std::string, Hotkey>> held() {
        std::lock_guard<std::mutex> held(mutex_);
        return held_;
    }
    // What the system would deliver for a held combination; nothing for one not held.
    void press(const Hotkey& hotkey, bool pressed = true) {
        std::string id;
        {
            std::lock_guard<std::mutex> held(mutex_);
            for (const auto& [action, key] : held_)
                if (key == hotkey) id = action;
        }
        if (!id.empty() && handler_) handler_(id, pressed);
    }

private:
    std::mutex mutex_;
    std::function<void(const std::string&, bool)> handler_;
    std::vector<std::pair<std::string, Hotkey>> held_;
};

}  // namespace veltrox
