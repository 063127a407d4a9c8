/*
 * Pins how a file name pattern becomes a name and which patterns are refused beforehand. Building
 * a name expands the time fields, replaces forbidden characters, trims the ends, adds the
 * extension and falls back to the default pattern when the result is unusable. Validation applies
 * the same limits early but reports a reason instead of falling back. A sweep over single
 * specifiers ties the parser to the formatter, so that what one accepts the other expands.
 */
#include <gtest/gtest.h>

#include "core/file_name_pattern.h"
#include "core/time_pattern.h"

namespace veltrox {
namespace {

// Takes calendar numbers and shifts them to what std::tm holds: years since 1900 and months from
// 0, so January 2024 is stored as 124 and 0. The weekday and day of the year stay 0, so the names,
// week numbers and %j expected below have to be worked out from the date itself.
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

// Hour 23 tells the 24-hour fields from the 12-hour ones (23 against 11 PM), and the one-digit
// month shows padding: %_m gives a blank and a 1.
const std::tm kLastSecondOfJanuary = local_time(2024, 1, 31, 23, 59, 59);

TEST(FileName, PatternsExpandCleanAndTrim) {
    struct Case {
        std::string pattern;
        ImageFormat format;
        std::string name;
    };
    // Trimming touches only the ends: in the %e row the bars become underscores and the blank from
    // %_m stays in the middle. The byte limit includes the extension, so 246 letters plus .png
    // make exactly 250 and pass, while 247 make 251 and fall back.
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
        // A name over 250 bytes, as a hand-edited file may hold, would fail every save: default pattern.
        {std::string(246, 'a'), ImageFormat::png, std::string(246, 'a') + ".png"},
        {std::string(247, 'a'), ImageFormat::jpg, "veltrox_20240131_235959.jpg"},
        {std::string(1000, ' ') + "x", ImageFormat::png, "x.png"},  // measured after trimming
    };
    for (const Case& c : cases)
        EXPECT_EQ(build_file_name(c.pattern, kLastSecondOfJanuary, c.format), c.name) << "pattern " << c.pattern;
}

TEST(FileName, CalendarFieldsAcrossYearBoundaries) {
    struct Case {
        std::tm when;
        std::string name;  // %G-%V %g %j %U %W %a %I %e
    };
    // Dates where the ISO year differs from the calendar year. 1 January 2021 is a Friday in ISO
    // week 53 of 2020, and it comes before the year's first Sunday and Monday, so %U and %W are
    // both 00. 1 January 2023 is a Sunday, so %U is already 01 while %W is still 00.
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
    // Covers the printable ASCII range, 32 to 126, with no flag and with each of three flags.
    // Refused specifiers are skipped, so a specifier added to the parser alone fails here without
    // any change to a table.
    for (char c = 32; c < 127; ++c) {
        for (std::string flag : {"", "-", "_", "0"}) {
            std::string spec = "%" + flag + c;
            auto items = parse_time_pattern(spec);
            if (!items) continue;
            ASSERT_EQ(items->size(), 1u) << spec;
            std::string expanded = format_time_items(*items, kLastSecondOfJanuary);
            EXPECT_FALSE(expanded.empty()) << spec << " is accepted but expands to nothing";
            // The escaped percent sign passes too, since two signs expand to one.
            EXPECT_NE(expanded, spec) << spec << " is accepted but left as it is";
        }
    }
}

TEST(FileNamePattern, Validation) {
    struct Case {
        std::string pattern;
        std::string error;  // empty: accepted
    };
    // Two limits apply. The pattern's own 1024 bytes are counted before trimming, so 1023 blanks
    // and an x pass and one more blank is refused. The built name's 250 bytes are counted after
    // it, with each field at its widest: %B takes 9 bytes, so 9 + 237 + 4 for the extension is 250
    // and passes.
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
        {std::string(1023, ' ') + "x", ""},
        {std::string(1024, ' ') + "x", pattern_too_long_text()},
        {std::string(100'000, 'a'), pattern_too_long_text()},
        {std::string(246, 'a'), ""},
        {std::string(247, 'a'), built_name_too_long_text()},
        {"%B" + std::string(237, 'a'), ""},  // "September" is the longest month
        {"%B" + std::string(238, 'a'), built_name_too_long_text()},
        {"%A" + std::string(237, 'a'), ""},  // "Wednesday" the longest day
        {"%A" + std::string(238, 'a'), built_name_too_long_text()},
        {"%j%U%-d%-H%-M%-S" + std::string(234, 'a'), built_name_too_long_text()},  // every number at its widest
        {[] {
             std::string s;
             // Each of these syllables takes 3 bytes in UTF-8: 82 of them make 246, or 250 with
             // the extension, and 83 make 253.
             for (int i = 0; i < 82; ++i) s += "가";
             return s;
         }(),
         ""},
        {[] {
             std::string s;
             for (int i = 0; i < 83; ++i) s += "가";
             return s;
         }(),
         built_name_too_long_text()},  // bytes count, not characters
    };
    for (const Case& c : cases) {
        auto valid = validate_file_name_pattern(c.pattern);
        EXPECT_EQ(valid ? std::string() : valid.error(), c.error) << "pattern " << c.pattern.substr(0, 60);
    }
    // The table compares against these same functions, so the wording and the numbers are fixed
    // here as literals.
    EXPECT_EQ(pattern_too_long_text(), "파일 이름 규칙이 너무 깁니다(최대 1024바이트)");
    EXPECT_EQ(built_name_too_long_text(), "파일 이름 규칙으로 만든 이름이 너무 깁니다(최대 250바이트)");
}

}  // namespace
}  // namespace veltrox
