/*
 * Checks GlobalHotkeys and the settings commands built on it, with a fake registrar and a real
 * settings store in a temporary folder. A command changes the store, the keys are then held anew
 * through the registrar, and a callback reports the change. A press on the fake registrar comes
 * back as an action id, which the fixture collects. The tests compare these places with one
 * another: the answer's view, the settings file, the store's memory and the keys held.
 */
#include <gtest/gtest.h>

#include "core/command_args.h"
#include "core/global_hotkeys.h"
#include "core/utf8_text.h"
#include "fakes/diagnostic_lines.h"
#include "fakes/fake_folders.h"
#include "fakes/fake_hotkeys.h"
#include "fakes/temp_dir.h"
#include "support/file_error_texts.h"

namespace veltrox {
namespace {

const Hotkey kF1{0, "F1"}, kF3{0, "F3"}, kShiftF3{kModifierShift, "F3"}, kAltF3{kModifierAlt, "F3"};
const Hotkey kCtrlShiftA{kModifierCtrl | kModifierShift, "A"};

// The objects refer to one another, so the order of the members matters. They are destroyed in
// reverse, and the commands and the hotkeys go before the store, the flag and the registrar that
// they use.
class Hotkeys : public ::testing::Test {
protected:
    Hotkeys() {
        // The store is loaded from this folder on the next line, so the path has to be set first.
        folders.config_folder = dir.path();
        store = std::move(*load_settings_store(folders));
        // Instead of running anything, the callbacks record the action ids and count the change
        // reports. Nothing is held yet: a test that needs keys calls apply() or runs a command
        // that does.
        hotkeys = std::make_unique<GlobalHotkeys>(GlobalHotkeysDeps{
            *store, paused, &registrar, [this](std::string_view id) { actions.emplace_back(id); },
            [this] { ++changes; }});
        register_hotkey_commands(commands, *hotkeys, *store, SettingsViewSources{&folders, nullptr, [this] {
                                                                                   return paused.load();
                                                                               }, {}});
    }

    Answer run(const std::string& name, Json args) { return commands.run(Call{name, "main", std::move(args)}); }
    // Takes Json and not a string, so a test can also pass null, which resets the action to its
    // default.
    Answer set(const std::string& action, Json accelerator) {
        return run("set_hotkey", {{"action", action}, {"accelerator", std::move(accelerator)}});
    }
    // In the order in which the actions are registered; the tests also rely on it when they index
    // held() or the view's hotkeys.
    std::vector<std::pair<std::string, Hotkey>> defaults_held() {
        return {{"capture", kF1}, {"paste", kF3}, {"toggle_hide", kShiftF3}, {"toggle_click_through", kAltF3}};
    }
    std::filesystem::path file() const { return dir.path() / "dev.qorin.veltrox" / "settings.json"; }

    TempDir dir;
    FakeKnownFolders folders;
    std::unique_ptr<SettingsStore> store;
    std::atomic<bool> paused{false};
    FakeHotkeyRegistrar registrar;
    std::vector<std::string> actions;
    // Counts how often the change callback ran, which is what makes the tray menu follow.
    int changes = 0;
    std::unique_ptr<GlobalHotkeys> hotkeys;
    CommandRegistry commands;
};

TEST_F(Hotkeys, DefaultsAreHeldAndOnlyPressesRunTheirAction) {
    hotkeys->apply();
    EXPECT_EQ(registrar.held(), defaults_held());
    registrar.press(kF1, false);
    EXPECT_TRUE(actions.empty()) << "a release never starts an action";
    for (const Hotkey& key : {kF1, kF3, kShiftF3, kAltF3}) registrar.press(key);
    EXPECT_EQ(actions, (std::vector<std::string>{"capture", "paste", "toggle_hide", "toggle_click_through"}));
}

// No apply() here: the labels are already handed over when the fixture builds its objects.
TEST_F(Hotkeys, TheRegistrarLearnsEveryActionsLabel) {
    EXPECT_EQ(registrar.descriptions, (std::map<std::string, std::string>{
                                          {"capture", "캡처"},
                                          {"paste", "클립보드 이미지 고정"},
                                          {"toggle_hide", "고정 창 숨기기/보이기"},
                                          {"toggle_click_through", "고정 창 클릭 통과 켜기/끄기"},
                                      }));
}

// Who binds the keys decides what the settings page is told: nothing where the app holds them, the
// desktop's own bindings where it binds them, the commands to bind where no registrar can be had.
TEST_F(Hotkeys, TheViewSaysWhoBindsTheKeys) {
    const Json commands = {{"capture", "veltrox capture"},
                           {"paste", "veltrox paste"},
                           {"toggle_hide", "veltrox toggle_hide"},
                           {"toggle_click_through", "veltrox toggle_click_through"}};
    const struct {
        const char* name;
        bool with_registrar;
        bool binds_on_desktop;
        bool desktop_binds_keys;
        Json expected;
    } cases[] = {
        {"the app holds its keys", true, false, false, nullptr},
        {"the app holds them even if told otherwise", true, false, true, nullptr},
        {"the desktop bound them", true, true, false, {{"bound", {{"capture", "Ctrl+Alt+S"}}}}},
        {"the user binds commands", false, false, true, {{"commands", commands}}},
        {"no keys at all", false, false, false, nullptr},
    };
    // The desktop may report an id that is no action of the app. The expected view holds only
    // "capture", so the unknown one is dropped.
    registrar.triggers = {{"capture", "Ctrl+Alt+S"}, {"not-an-action", "F9"}};
    for (const auto& c : cases) {
        registrar.binds_on_desktop = c.binds_on_desktop;
        SettingsViewSources sources{&folders, nullptr, {}, {}};
        // A null registrar means that none can be had; only then does desktop_binds_keys matter,
        // as the second case shows.
        sources.hotkeys = c.with_registrar ? &registrar : nullptr;
        sources.desktop_binds_keys = c.desktop_binds_keys;
        auto view = build_settings_view(*store, sources);
        ASSERT_TRUE(view) << view.error();
        EXPECT_EQ((*view)["desktop_keys"], c.expected) << c.name;
    }
}

TEST_F(Hotkeys, SetHotkeyStoresTheTrimmedTextReholdsAndResetsWithNull) {
    hotkeys->apply();
    // The spaces around the text are dropped before it is stored, so the view, the file and the
    // parsed key all come from "Ctrl+Shift+A".
    Answer answer = set("capture", "  Ctrl+Shift+A  ");
    ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
    EXPECT_EQ(answer.json["hotkeys"][0]["accelerators"], Json::array({"Ctrl+Shift+A"}));
    EXPECT_EQ(answer.json["hotkeys"][0]["is_default"], false);
    EXPECT_EQ(load_settings(file()).hotkeys.at("capture"), "Ctrl+Shift+A");
    EXPECT_EQ(registrar.held()[0], (std::pair<std::string, Hotkey>{"capture", kCtrlShiftA}));
    // F1 was given up when the new key was taken, so of these two presses only the second may add
    // an action.
    registrar.press(kF1);
    registrar.press(kCtrlShiftA);
    EXPECT_EQ(actions, std::vector<std::string>{"capture"}) << "F1 is free, the new key captures";
    EXPECT_EQ(changes, 1) << "the tray menu follows";

    // Null removes the stored entry and does not write "F1" into it, so the file no longer names
    // the action and the view reports the default.
    answer = set("capture", nullptr);
    ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
    EXPECT_EQ(answer.json["hotkeys"][0]["accelerators"], Json::array({"F1"}));
    EXPECT_EQ(answer.json["hotkeys"][0]["is_default"], true);
    EXPECT_FALSE(load_settings(file()).hotkeys.contains("capture"));
    EXPECT_EQ(registrar.held(), defaults_held());
    EXPECT_EQ(changes, 2);
}

TEST_F(Hotkeys, RefusedChangesNameTheirReasonAndChangeNothing) {
    // A first accepted change creates the file and the conflict that a later case needs. The
    // content and the counter are noted after it, so they cover only the refused calls.
    ASSERT_EQ(set("capture", "ctrl+shift+a").kind, Answer::Kind::json);
    const std::string file_before = read_file(file());
    const int changes_before = changes;
    struct Case {
        Json args;
        std::string error;
    };
    const Case cases[] = {
        {{{"action", "record"}, {"accelerator", "F5"}}, "알 수 없는 동작입니다"},
        {{{"action", "paste"}, {"accelerator", " Ctrl+Nope "}},
         "'Ctrl+Nope'은(는) 올바른 단축키가 아닙니다 (알 수 없는 키 이름입니다: Nope)"},
        {{{"action", "paste"}, {"accelerator", "   "}}, "''은(는) 올바른 단축키가 아닙니다 (단축키가 비어 있습니다)"},
        // Same combination, other spelling: compared as parsed keys.
        {{{"action", "paste"}, {"accelerator", "Control+Shift+KeyA"}}, "'캡처' 동작이 이미 쓰고 있는 단축키입니다"},
        {{{"action", "capture"}, {"accelerator", "Shift+F3"}}, "'고정 창 숨기기/보이기' 동작이 이미 쓰고 있는 단축키입니다"},
        {{{"action", "paste"}, {"accelerator", 3}}, wrong_type_text("accelerator", "문자열")},
        {{{"accelerator", "F5"}}, missing_key_text("action")},
    };
    for (const Case& c : cases) {
        Answer answer = run("set_hotkey", c.args);
        EXPECT_EQ(answer.kind, Answer::Kind::error) << c.args.dump();
        EXPECT_EQ(answer.error, c.error) << c.args.dump();
    }
    // The refusals come before anything is stored, so the file is the same byte for byte and no
    // change is reported.
    EXPECT_EQ(read_file(file()), file_before);
    EXPECT_EQ(changes, changes_before);
}

TEST_F(Hotkeys, AnActionMayTakeItsOwnKeyAgainInAnySpelling) {
    Answer lower = set("toggle_hide", "shift+f3");
    ASSERT_EQ(lower.kind, Answer::Kind::json) << lower.error;
    // The text is kept as the user typed it, while the registrar gets the parsed key, which equals
    // the default Shift+F3.
    EXPECT_EQ(lower.json["hotkeys"][2]["accelerators"], Json::array({"shift+f3"}));
    EXPECT_EQ(registrar.held()[2], (std::pair<std::string, Hotkey>{"toggle_hide", kShiftF3}));

    EXPECT_EQ(set("paste", "F1").error, "'캡처' 동작이 이미 쓰고 있는 단축키입니다");
    // F1 belongs to capture already. It is a conflict for paste in the line above, but not for its
    // owner.
    EXPECT_EQ(set("capture", "F1").kind, Answer::Kind::json);
}

TEST_F(Hotkeys, AKeyThatCannotBeHeldIsListedWhileTheOthersAreHeld) {
    // Written straight into the store, because set_hotkey would refuse a key that cannot be
    // parsed. It stands for a settings file edited by hand.
    ASSERT_TRUE(store->change([](Settings& s) { s.hotkeys["toggle_click_through"] = "Alt+Nope"; }));
    registrar.refused = {{kShiftF3, "다른 프로그램이 쥐고 있습니다"}};
    DiagnosticLines diagnostics;
    // One key is refused by the registrar and one cannot be parsed. Each costs only its own
    // action, so capture and paste are still held afterwards.
    hotkeys->apply();
    EXPECT_EQ(diagnostics.snapshot(), (std::vector<std::string>{
                                          "단축키 Shift+F3 등록 실패: 다른 프로그램이 쥐고 있습니다",
                                          "단축키 Alt+Nope 등록 실패: 알 수 없는 키 이름입니다: Nope",
                                      }));
    EXPECT_EQ(registrar.held(), (std::vector<std::pair<std::string, Hotkey>>{{"capture", kF1}, {"paste", kF3}}));
    // Held elsewhere and not a combination at all are told apart: the latter carries the parser's reason.
    EXPECT_EQ(store->failed().value(),
              (FailedHotkeys{{"Shift+F3 (고정 창 숨기기/보이기)"},
                             {"고정 창 클릭 통과 켜기/끄기: 'Alt+Nope'은(는) 올바른 단축키가 아닙니다 "
                              "(알 수 없는 키 이름입니다: Nope)"}}));

    // The command itself succeeds: only this program's own keys count as conflicts.
    registrar.refused = {{kCtrlShiftA, "다른 프로그램이 쥐고 있습니다"}};
    // Another program holding the key is not an error of the command: the choice is stored and the
    // answer lists the key under "failed". Shift+F3 is no longer refused and leaves the list.
    Answer answer = set("toggle_click_through", "Ctrl+Shift+A");
    ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
    EXPECT_EQ(answer.json["failed"], Json::array({"Ctrl+Shift+A (고정 창 클릭 통과 켜기/끄기)"}));
    EXPECT_EQ(answer.json["unparsed"], Json::array()) << "the unparsable key was replaced";
    // The default Alt+F3 is not refused, so holding the keys again clears the list.
    EXPECT_EQ(set("toggle_click_through", nullptr).json["failed"], Json::array());
}

TEST_F(Hotkeys, PauseReleasesEverythingAndResumeHoldsAfresh) {
    // F3 is refused at first, to show that the failure list survives the pause and is worked out
    // anew on resuming.
    registrar.refused = {{kF3, "held elsewhere"}};
    DiagnosticLines diagnostics;
    hotkeys->apply();
    Answer paused_view = run("set_hotkeys_paused", {{"paused", true}});
    ASSERT_EQ(paused_view.kind, Answer::Kind::json) << paused_view.error;
    EXPECT_EQ(paused_view.json["paused"], true);
    EXPECT_EQ(paused_view.json["failed"], Json::array({"F3 (클립보드 이미지 고정)"})) << "kept while paused";
    EXPECT_TRUE(registrar.held().empty());
    // The key was released, so even a press on the registrar must not reach the action.
    registrar.press(kF1);
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(changes, 1);

    // Resuming tries all keys again and not just those held before, so F3 is taken now that
    // nothing refuses it.
    registrar.refused.clear();
    Answer resumed = run("set_hotkeys_paused", {{"paused", false}});
    EXPECT_EQ(resumed.json["paused"], false);
    EXPECT_EQ(resumed.json["failed"], Json::array());
    EXPECT_EQ(registrar.held(), defaults_held());
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(std::filesystem::exists(file())) << "pausing is never saved";
    EXPECT_EQ(run("set_hotkeys_paused", {{"paused", "yes"}}).error, wrong_type_text("paused", "참/거짓"));
}

TEST_F(Hotkeys, AFailedSaveKeepsTheHeldKeys) {
    hotkeys->apply();
    // A folder under the name of the store's temporary file makes the save fail, while the
    // settings folder itself exists.
    std::filesystem::create_directories(file().parent_path() / "settings.json.tmp");
    Answer answer = set("capture", "F5");
    EXPECT_EQ(answer.kind, Answer::Kind::error);
    EXPECT_EQ(answer.error, "설정 파일을 저장하지 못했습니다(" + path_display_text(file()) + "): " + file_error_texts().folder_in_the_way);
    // The save comes before the keys are held anew. When it fails the old keys stay held and no
    // change is reported, although the store's memory already has F5.
    EXPECT_EQ(registrar.held(), defaults_held());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store->snapshot().value().hotkeys.at("capture"), "F5") << "the change stays in memory";
}

}  // namespace
}  // namespace veltrox
