// The clipboard on sway: other owners' images read through data-control within the byte cap, and a copy
// made while an overlay holds the keyboard is what another client pastes.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>

#include "codec/png_encode.h"
#include "linux/gtk_clipboard.h"
#include "linux/gtk_window_host.h"
#include "linux/wayland_clipboard_reader.h"
#include "support/page_evaluation.h"
#include "sway_session.h"

namespace veltrox {

extern GtkWindowHost* host;
void with_ui_loop(const std::function<void()>& body);

namespace {

using namespace sway_test;

std::string temp_file(const Bytes& bytes) {
    const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/clipboard-offer";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// Another program takes the clipboard and offers `bytes` as `type`, and serves them in the background.
bool offer(const std::string& type, const Bytes& bytes) {
    const std::string path = temp_file(bytes);
    // Its server stays behind: it must not hold our pipe open.
    if (!run({"sh", "-c", "wl-copy -t '" + type + "' < '" + path + "' >/dev/null 2>&1"})) return false;
    return wait_until([&] {
        auto pasted = run({"wl-paste", "-n", "-t", type});
        return pasted && Bytes(pasted->begin(), pasted->end()) == bytes;
    });
}

Bytes sample_png(uint32_t side) {
    RgbaImage image{side, side, Bytes(size_t{side} * side * 4)};
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 7 + i / 4099);
    return encode_png(image).value();
}

TEST(WaylandClipboard, AnotherOwnersImageIsReadWithinTheCap) {
    const Bytes png = sample_png(64);
    ASSERT_TRUE(offer("image/png", png));
    WaylandClipboardReader reader;
    auto pick_png = [](const std::vector<std::string>& types) -> std::optional<std::string> {
        for (const auto& t : types)
            if (t == "image/png") return t;
        return std::nullopt;
    };
    struct Case {
        uint64_t cap;
        bool over;
    };
    for (const Case& c : {Case{png.size(), false}, Case{png.size() + 1000, false}, Case{png.size() - 1, true}}) {
        auto read = reader.read(pick_png, c.cap);
        ASSERT_TRUE(read) << read.error();
        ASSERT_TRUE(*read);
        EXPECT_EQ((*read)->type, "image/png");
        EXPECT_EQ((*read)->over_limit, c.over) << c.cap;
        EXPECT_EQ((*read)->bytes, c.over ? Bytes{} : png) << c.cap;
    }
    // Text only, or nothing at all: no image, and no error.
    ASSERT_TRUE(offer("text/plain", Bytes{'h', 'i'}));
    auto text = reader.read(pick_png, 1 << 20);
    ASSERT_TRUE(text);
    EXPECT_FALSE(*text);
    ASSERT_TRUE(run({"wl-copy", "--clear"}));
    ASSERT_TRUE(wait_until([] { return !run({"wl-paste", "-n"}); }));
    auto none = reader.read(pick_png, 1 << 20);
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none);
}

TEST(WaylandClipboard, ACopyWhileAnOverlayHoldsTheKeysIsWhatOthersPaste) {
    with_ui_loop([] {
        WindowAttributes overlay;
        overlay.size = {1280, 720};
        overlay.resizable = false;
        overlay.covers_monitor = true;
        ASSERT_TRUE(host->create_window("clip-overlay", "view=overlay", overlay));
        ASSERT_TRUE(host->set_position("clip-overlay", {0, 0}));
        ASSERT_TRUE(host->show("clip-overlay"));
        ASSERT_TRUE(host->focus("clip-overlay"));
        // Keys reach it: the compositor has given it the keyboard, and with it an input serial.
        ASSERT_TRUE(evaluate_in_page(*host, "clip-overlay", R"js(
            window.__keys = 0;
            addEventListener("keydown", () => window.__keys++, true);
            return true;)js"));
        ASSERT_TRUE(wait_until([] {
            type_key("Shift_L");
            auto keys = evaluate_in_page(*host, "clip-overlay", "return window.__keys;");
            return keys && *keys != "0";
        }));
        std::promise<GtkClipboard*> made;
        host->post([&] { made.set_value(new GtkClipboard(std::make_unique<WaylandClipboardReader>())); });
        std::unique_ptr<GtkClipboard> clipboard(made.get_future().get());
        const Bytes png = sample_png(200);
        ASSERT_TRUE(clipboard->write_png(png));
        EXPECT_TRUE(wait_until([&] {
            auto pasted = run({"wl-paste", "-n", "-t", "image/png"});
            return pasted && Bytes(pasted->begin(), pasted->end()) == png;
        }));
        // The app reads its own clipboard back as any owner's, through the compositor.
        auto back = clipboard->read_image(1 << 24);
        ASSERT_TRUE(back) << back.error();
        ASSERT_TRUE(*back);
        EXPECT_EQ((*back)->bytes, png);
        host->destroy("clip-overlay");
        std::promise<void> gone;
        host->post([&] {
            clipboard.reset();
            gone.set_value();
        });
        gone.get_future().wait();
    });
}

}  // namespace
}  // namespace veltrox
