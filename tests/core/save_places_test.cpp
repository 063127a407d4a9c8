#include <gtest/gtest.h>

#include "core/save_places.h"
#include "fakes/fake_folders.h"
#include "fakes/temp_dir.h"

namespace veltrox {
namespace {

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

}  // namespace
}  // namespace veltrox
