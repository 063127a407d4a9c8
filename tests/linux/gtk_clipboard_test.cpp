// The clipboard as other programs see it: read back through xclip.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/png_encode.h"
#include "linux/gtk_clipboard.h"
#include "ui_loop.h"

namespace veltrox {

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
    return out;
}

TEST(GtkClipboard, TextAndImageAsOtherProgramsReadThem) {
    GtkClipboard clipboard;  // made on the UI thread, like the app's
    with_ui_loop([&] {
        ASSERT_TRUE(clipboard.write_text("#FF8800 가나"));
        EXPECT_EQ(run("xclip -selection clipboard -o"), "#FF8800 가나");

        RgbaImage image{3, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,  //
                               10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255}};
        ASSERT_TRUE(clipboard.write_image(image));
        std::string targets = run("xclip -selection clipboard -t TARGETS -o");
        EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
        // An independent decoder turns the offered PNG back into the same pixels.
        std::string rgba = run("xclip -selection clipboard -t image/png -o | convert png:- -depth 8 rgba:-");
        EXPECT_EQ(rgba, std::string(image.rgba.begin(), image.rgba.end()));

        auto back = clipboard.read_image();
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->has_value());
        EXPECT_EQ((*back)->width, 3u);
        EXPECT_EQ((*back)->rgba, image.rgba);

        EXPECT_FALSE(clipboard.write_image(RgbaImage{2, 2, {1, 2, 3}}));
    });
}

TEST(GtkClipboard, AnEncodedPictureIsServedAsItsOwnBytesAndConvertedForOtherTypes) {
    GtkClipboard clipboard;
    with_ui_loop([&] {
        RgbaImage image{3, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255,  //
                               10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 255}};
        const Bytes png = encode_png(image).value();
        ASSERT_TRUE(clipboard.write_png(png));
        EXPECT_EQ(run("xclip -selection clipboard -t image/png -o"), std::string(png.begin(), png.end()));
        std::string targets = run("xclip -selection clipboard -t TARGETS -o");
        ASSERT_NE(targets.find("image/bmp"), std::string::npos) << targets;
        // A reader of another type gets the same colours, converted only when asked.
        EXPECT_EQ(run("xclip -selection clipboard -t image/bmp -o | convert bmp:- -depth 8 rgb:-"),
                  run("xclip -selection clipboard -t image/png -o | convert png:- -depth 8 rgb:-"));

        auto back = clipboard.read_image();
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->has_value());
        EXPECT_EQ((*back)->rgba, image.rgba);

        EXPECT_FALSE(clipboard.write_png(Bytes{1, 2, 3}));
        EXPECT_EQ(run("xclip -selection clipboard -t image/png -o"), std::string(png.begin(), png.end()))
            << "a refused picture leaves the clipboard as it was";
    });
}

}  // namespace
}  // namespace veltrox
