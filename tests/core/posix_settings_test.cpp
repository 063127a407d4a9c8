#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/settings.h"
#include "fakes/temp_dir.h"

namespace veltrox {
namespace {

// A writer killed at any moment leaves one of the complete files it wrote, never a torn one.
TEST(SettingsWrite, KilledWriterLeavesACompleteFile) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    Settings a, b;
    a.jpg_quality = 11;
    b.jpg_quality = 22;
    b.quick_save_dir = std::string(4000, 'x');  // long enough to take several writes' time
    const std::string texts[] = {serialize_settings(a).value(), serialize_settings(b).value()};
    for (int round = 0; round < 10; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            for (int i = 0;; ++i) {
                if (!write_settings(i % 2 ? b : a, file)) _exit(1);
                if (i == 2 + round) (void)!write(ready[1], "x", 1);
            }
        }
        close(ready[1]);
        char x;
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        close(ready[0]);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
        const std::string text = read_file(file);
        EXPECT_TRUE(text == texts[0] || text == texts[1]) << "round " << round << ": " << text.size() << " bytes";
    }
}

}  // namespace
}  // namespace veltrox
