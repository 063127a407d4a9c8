/*
 * Checks the three steps of an automatic save: choosing the folder, numbering the file name, and
 * writing the bytes under the first free numbered name. The naming rule tested on
 * numbered_file_name is the one write_unique_file is expected to follow on disk. The disk tests
 * compare the whole folder listing, so a leftover temporary file or an unwanted extra fails them.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/save_places.h"
#include "fakes/fake_folders.h"
#include "fakes/folder_entries.h"
#include "fakes/temp_dir.h"
#include "support/file_error_texts.h"

namespace veltrox {
namespace {

TEST(QuickSaveFolder, SetFolderThenPicturesThenError) {
    FakeKnownFolders folders;
    EXPECT_EQ(default_quick_save_folder(&folders), std::filesystem::path("/home/user/Pictures/veltrox"));
    EXPECT_EQ(resolve_quick_save_folder(std::nullopt, &folders).value(), "/home/user/Pictures/veltrox");
    EXPECT_EQ(resolve_quick_save_folder("/data/shots", &folders).value(), "/data/shots");
    // From here the pictures folder is unavailable: a folder that was set still resolves, while an
    // unset one turns into the error text.
    folders.pictures_folder = fail("no pictures");
    EXPECT_EQ(default_quick_save_folder(&folders), std::nullopt);
    EXPECT_EQ(resolve_quick_save_folder(std::nullopt, &folders).error(), kNoSaveFolderText);
    EXPECT_EQ(resolve_quick_save_folder("/data/missing", &folders).value(), "/data/missing") << "not checked";
    // A null folder source is allowed and gives the same error as a failing one.
    EXPECT_EQ(resolve_quick_save_folder(std::nullopt, nullptr).error(), kNoSaveFolderText);
}

TEST(NumberedFileName, NumberGoesBeforeTheLastExtension) {
    // Number 1 keeps the name as it is, so the first copy has no suffix. A leading dot does not
    // start an extension: ".png" with 2 becomes ".png-2", not "-2.png".
    const struct {
        const char* name;
        uint64_t n;
        const char* expected;
    } cases[] = {
        {"shot.png", 1, "shot.png"},   {"shot.png", 2, "shot-2.png"},  {"shot.png", 12, "shot-12.png"},
        {"plain", 1, "plain"},         {"plain", 2, "plain-2"},        {"a.b.png", 3, "a.b-3.png"},
        {".png", 1, ".png"},           {".png", 2, ".png-2"},
    };
    for (const auto& c : cases) EXPECT_EQ(numbered_file_name(c.name, c.n), c.expected) << c.name << " " << c.n;
}

TEST(WriteUniqueFile, NumbersPastEverythingThatExistsAndOverwritesNothing) {
    TempDir dir;
    const std::filesystem::path folder = dir.path();
    write_file(folder / "shot.png", "first");
    write_file(folder / "shot-2.png", "second");
    // A folder occupies its name as much as a file does, so number 3 must be skipped too.
    std::filesystem::create_directory(folder / "shot-3.png");
    // A dangling link still takes its name; where links cannot be made (Wine, Windows without the
    // privilege) a file takes it.
    std::error_code no_links;
    std::filesystem::create_symlink(folder / "nowhere", folder / "shot-4.png", no_links);
    if (no_links) write_file(folder / "shot-4.png", "fourth");
    auto path = write_unique_file(folder, "shot.png", bytes_of("fifth"));
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, folder / "shot-5.png");
    EXPECT_EQ(read_file(*path), "fifth");
    EXPECT_EQ(read_file(folder / "shot.png"), "first");
    EXPECT_EQ(read_file(folder / "shot-2.png"), "second");
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));

    // Each write holds its name, so the next one in the same second moves on.
    const struct {
        const char* name;
        const char* expected;
    } writes[] = {
        {"shot.png", "shot-6.png"}, {"new.jpg", "new.jpg"}, {"new.jpg", "new-2.jpg"}, {"plain", "plain"},
        {"plain", "plain-2"},       {".png", ".png"},       {".png", ".png-2"},
    };
    // Rows depend on the files left by the rows before them: "shot.png" gets 6 because the write
    // above took 5. Each file's text is its expected name, so bytes landing in the wrong file show
    // up.
    for (const auto& w : writes) {
        auto written = write_unique_file(folder, w.name, bytes_of(w.expected));
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, folder / w.expected);
        EXPECT_EQ(read_file(*written), w.expected);
    }
    // The expected names stand in byte order, where '-' comes before '.', which puts "new-2.jpg"
    // ahead of "new.jpg".
    EXPECT_EQ(folder_entries(folder),
              (std::vector<std::string>{".png", ".png-2", "new-2.jpg", "new.jpg", "plain", "plain-2", "shot-2.png",
                                        "shot-3.png", "shot-4.png", "shot-5.png", "shot-6.png", "shot.png"}))
        << "no temporary file stays";
}

TEST(WriteUniqueFile, FailuresGiveTheSystemsTextAndLeaveNothing) {
    TempDir dir;
    // Serves twice: as the path that is wrongly used as a folder, and as the one entry that must
    // remain after each case.
    write_file(dir.path() / "file", "x");
    const FileErrorTexts& texts = file_error_texts();
    const struct {
        const char* name;
        std::filesystem::path folder;
        std::string file_name;
        std::string error;
    } cases[] = {
        {"missing folder", dir.path() / "missing", "shot.png", texts.missing_folder},
        {"folder is a file", dir.path() / "file", "shot.png", texts.file_as_folder},
        // Where the name is too long, the temporary name fits and the rename fails after the bytes are
        // written; where it holds a character names cannot, the temporary file already fails.
        {"name no folder holds", dir.path(), texts.bad_name, texts.bad_name_error},
    };
    for (const auto& c : cases) {
        auto path = write_unique_file(c.folder, c.file_name, bytes_of("bytes"));
        ASSERT_FALSE(path) << c.name;
        EXPECT_EQ(path.error(), c.error) << c.name;
        // Also shows that the missing folder was not created on the way, since "missing" would be
        // listed here.
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"file"}) << c.name;
    }
}

}  // namespace
}  // namespace veltrox
