#include <gtest/gtest.h>

#include "core/image_codec.h"
#include "core/save_format.h"
#include "fakes/fake_folders.h"
#include "fakes/temp_dir.h"

namespace veltrox {
namespace {

std::tm local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

const std::tm kLastSecondOfJanuary = local_time(2024, 1, 31, 23, 59, 59);

TEST(FileName, PatternsExpandCleanAndTrim) {
    struct Case {
        std::string pattern;
        ImageFormat format;
        std::string name;
    };
    const Case cases[] = {
        {"veltrox_%Y%m%d_%H%M%S", ImageFormat::png, "veltrox_20240131_235959.png"},
        {"veltrox_%Y%m%d_%H%M%S", ImageFormat::jpg, "veltrox_20240131_235959.jpg"},
        {"a/b:c", ImageFormat::png, "a_b_c.png"},
        {"\\*?\"<>|", ImageFormat::png, "_______.png"},
        {"..report..", ImageFormat::png, "report.png"},
        {"  %Y  ", ImageFormat::png, "2024.png"},
        {"a.b c", ImageFormat::png, "a.b c.png"},                 // dots and blanks inside stay
        {"...", ImageFormat::png, "veltrox_20240131_235959.png"},  // nothing left: default pattern
        {"   ", ImageFormat::png, "veltrox_20240131_235959.png"},
        {"", ImageFormat::jpg, "veltrox_20240131_235959.jpg"},
        {"\u3000. \u00A0", ImageFormat::png, "veltrox_20240131_235959.png"},  // Unicode blanks trimmed too
        {"%Q", ImageFormat::png, "veltrox_20240131_235959.png"},  // unknown: default pattern
        {"shot_%", ImageFormat::png, "veltrox_20240131_235959.png"},
        {"%-a", ImageFormat::png, "veltrox_20240131_235959.png"},  // a flag on a name is malformed
        {"%z", ImageFormat::png, "veltrox_20240131_235959.png"},   // time zones are not expanded
        {"100%%", ImageFormat::png, "100%.png"},
        {"a\tb\nc", ImageFormat::png, "a_b_c.png"},
        {"a%tb%nc", ImageFormat::png, "a_b_c.png"},
        {"x\x7f\u0085\u009fy", ImageFormat::png, "x___y.png"},  // DEL and C1 controls
        {"캡처 %H시%M분", ImageFormat::png, "캡처 23시59분.png"},
        {"%F %T", ImageFormat::png, "2024-01-31 23_59_59.png"},
        {"%D", ImageFormat::png, "01_31_24.png"},
        {"%a %A %b %B %h", ImageFormat::png, "Wed Wednesday Jan January Jan.png"},
        {"%I%p %l%P %r", ImageFormat::png, "11PM 11pm 11_59_59 PM.png"},
        {"%j %U %W %u %w %C %y", ImageFormat::png, "031 04 05 3 3 20 24.png"},
        {"%e|%-d|%_m|%0e|%k", ImageFormat::png, "31_31_ 1_31_23.png"},
        {"%c", ImageFormat::png, "Wed Jan 31 23_59_59 2024.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build_file_name(c.pattern, kLastSecondOfJanuary, c.format), c.name) << "pattern " << c.pattern;
}

TEST(FileName, CalendarFieldsAcrossYearBoundaries) {
    struct Case {
        std::tm when;
        std::string name;  // %G-%V %g %j %U %W %a %I %e
    };
    const Case cases[] = {
        {local_time(2021, 1, 1, 0, 0, 0), "2020-53 20 001 00 00 Fri 12  1.png"},
        {local_time(2024, 12, 30, 12, 5, 9), "2025-01 25 365 52 53 Mon 12 30.png"},
        {local_time(2024, 2, 29, 13, 0, 0), "2024-09 24 060 08 09 Thu 01 29.png"},
        {local_time(2023, 1, 1, 9, 0, 0), "2022-52 22 001 01 00 Sun 09  1.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build_file_name("%G-%V %g %j %U %W %a %I %e", c.when, ImageFormat::png), c.name);
}

TEST(FileName, ParserAcceptsExactlyWhatTheFormatterExpands) {
    for (char c = 32; c < 127; ++c) {
        for (std::string flag : {"", "-", "_", "0"}) {
            std::string spec = "%" + flag + c;
            auto items = parse_time_pattern(spec);
            if (!items) continue;
            ASSERT_EQ(items->size(), 1u) << spec;
            std::string expanded = format_time_items(*items, kLastSecondOfJanuary);
            EXPECT_FALSE(expanded.empty()) << spec << " is accepted but expands to nothing";
            EXPECT_NE(expanded, spec) << spec << " is accepted but left as it is";
        }
    }
}

TEST(FileNamePattern, Validation) {
    struct Case {
        std::string pattern;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {"veltrox_%Y%m%d_%H%M%S", ""},
        {"  shot_%H%M  ", ""},
        {"a/b:c", ""},  // forbidden characters are replaced at naming time, not refused
        {"%F %T %j %-d %_H %0e %%", ""},
        {"", kEmptyPatternText},
        {"   ", kEmptyPatternText},
        {"\t\u3000", kEmptyPatternText},
        {"%Q", kUnknownPatternText},
        {"shot_%", kUnknownPatternText},
        {"%-", kUnknownPatternText},
        {"%-p", kUnknownPatternText},
        {"%Ey", kUnknownPatternText},
        {"%s", kUnknownPatternText},
        {"%Z", kUnknownPatternText},
        {"%한", kUnknownPatternText},
    };
    for (const Case& c : cases) {
        auto valid = validate_file_name_pattern(c.pattern);
        EXPECT_EQ(valid ? std::string() : valid.error(), c.error) << "pattern " << c.pattern;
    }
}

TEST(JpgQuality, OneToHundredPass) {
    for (int q = 0; q <= 255; ++q) {
        auto valid = validate_jpg_quality(static_cast<uint8_t>(q));
        EXPECT_EQ(valid.has_value(), q >= 1 && q <= 100) << q;
        if (!valid) {
            EXPECT_EQ(valid.error(), kJpgQualityText);
        }
    }
}

TEST(FormatFromExtension, ChosenNameDecidesWithSettingsAsFallback) {
    struct Case {
        const char* path;
        ImageFormat fallback;
        ImageFormat format;
    };
    const Case cases[] = {
        {"/tmp/shot.JPEG", ImageFormat::png, ImageFormat::jpg},
        {"/tmp/shot.jpg", ImageFormat::png, ImageFormat::jpg},
        {"/tmp/shot.Jpg", ImageFormat::png, ImageFormat::jpg},
        {"/tmp/shot.PNG", ImageFormat::jpg, ImageFormat::png},
        {"/tmp/shot.bmp", ImageFormat::png, ImageFormat::png},
        {"/tmp/shot.bmp", ImageFormat::jpg, ImageFormat::jpg},
        {"/tmp/shot", ImageFormat::jpg, ImageFormat::jpg},
        {"/tmp/.png", ImageFormat::jpg, ImageFormat::jpg},  // only dot first: no extension
        {"/tmp/..png", ImageFormat::jpg, ImageFormat::png},
        {"/tmp/shot.", ImageFormat::jpg, ImageFormat::jpg},
        {"/tmp/a.jpg/shot", ImageFormat::png, ImageFormat::png},  // a folder's dot does not count
        {"/tmp/shot.png.jpg", ImageFormat::png, ImageFormat::jpg},
    };
    for (const Case& c : cases) EXPECT_EQ(format_from_extension(c.path, c.fallback), c.format) << c.path;
}

TEST(QuickSaveFolder, SetFolderThenPicturesThenError) {
    FakeKnownFolders folders;
    EXPECT_EQ(default_quick_save_folder(&folders), std::filesystem::path("/home/user/Pictures/veltrox"));
    EXPECT_EQ(resolve_quick_save_folder(std::nullopt, &folders).value(), "/home/user/Pictures/veltrox");
    EXPECT_EQ(resolve_quick_save_folder("/data/shots", &folders).value(), "/data/shots");
    folders.pictures_folder = fail("no pictures");
    EXPECT_EQ(default_quick_save_folder(&folders), std::nullopt);
    EXPECT_EQ(resolve_quick_save_folder(std::nullopt, &folders).error(), kNoSaveFolderText);
    EXPECT_EQ(resolve_quick_save_folder("/data/missing", &folders).value(), "/data/missing") << "not checked";
    EXPECT_EQ(resolve_quick_save_folder(std::nullopt, nullptr).error(), kNoSaveFolderText);
}

TEST(UniqueSavePath, NumbersPastEverythingThatExistsAndOverwritesNothing) {
    TempDir dir;
    const std::filesystem::path folder = dir.path();
    write_file(folder / "shot.png", "first");
    write_file(folder / "shot-2.png", "second");
    std::filesystem::create_directory(folder / "shot-3.png");
    std::filesystem::create_symlink(folder / "nowhere", folder / "shot-4.png");  // dangling: still taken
    auto path = unique_save_path(folder, "shot.png");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, folder / "shot-5.png");
    EXPECT_TRUE(std::filesystem::is_regular_file(*path));
    EXPECT_EQ(std::filesystem::file_size(*path), 0u) << "created empty, for the caller to fill";
    EXPECT_EQ(read_file(folder / "shot.png"), "first");
    EXPECT_EQ(read_file(folder / "shot-2.png"), "second");
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));

    // Each call claims its name, so the next one in the same second moves on.
    EXPECT_EQ(unique_save_path(folder, "shot.png").value(), folder / "shot-6.png");
    EXPECT_EQ(unique_save_path(folder, "new.jpg").value(), folder / "new.jpg");
    EXPECT_EQ(unique_save_path(folder, "new.jpg").value(), folder / "new-2.jpg");
    EXPECT_EQ(unique_save_path(folder, "plain").value(), folder / "plain");
    EXPECT_EQ(unique_save_path(folder, "plain").value(), folder / "plain-2");
    EXPECT_EQ(unique_save_path(folder, "a.b.png").value(), folder / "a.b.png");
    EXPECT_EQ(unique_save_path(folder, "a.b.png").value(), folder / "a.b-2.png");
    EXPECT_EQ(unique_save_path(folder, ".png").value(), folder / ".png");
    EXPECT_EQ(unique_save_path(folder, ".png").value(), folder / ".png-2");
}

TEST(UniqueSavePath, MissingFolderFailsWithTheSystemsText) {
    TempDir dir;
    auto path = unique_save_path(dir.path() / "missing", "shot.png");
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), "No such file or directory");
    write_file(dir.path() / "file", "x");
    auto under_file = unique_save_path(dir.path() / "file", "shot.png");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error(), "Not a directory");
}

TEST(EncodeForSave, PngIsCopiedAndJpgIsReencoded) {
    const Bytes not_really_png{1, 2, 3};
    EXPECT_EQ(encode_for_save(not_really_png, ImageFormat::png, 90).value(), not_really_png) << "never decoded";
    auto bad = encode_for_save(not_really_png, ImageFormat::jpg, 90);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "PNG data ends early");

    RgbaImage image{8, 8, Bytes(8 * 8 * 4, 0)};
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 13);
    Bytes png = encode_png(image).value();
    EXPECT_EQ(encode_for_save(png, ImageFormat::png, 0).value(), png);
    auto jpeg = encode_for_save(png, ImageFormat::jpg, 90);
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(*jpeg, encode_jpeg(image, 90).value());
    // Qualities outside 1 to 100 reaching the encoder are clamped, not refused.
    EXPECT_EQ(encode_for_save(png, ImageFormat::jpg, 0).value(), encode_jpeg(image, 1).value());
    EXPECT_EQ(encode_for_save(png, ImageFormat::jpg, 255).value(), encode_jpeg(image, 100).value());
    EXPECT_NE(encode_jpeg(image, 1).value(), encode_jpeg(image, 2).value());
}

TEST(PathDisplayText, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(path_display_text("/home/사용자/사진"), "/home/사용자/사진");
    EXPECT_EQ(path_display_text(std::string("/a\xff\xc3/b")), "/a\uFFFD\uFFFD/b");
}

}  // namespace
}  // namespace veltrox
