#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "fakes/temp_dir.h"
#include "windows/webview2_loader.h"
#include "windows/webview2_messages.h"
#include "windows/webview2_pages.h"

namespace veltrox {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WebView2Loader, AFolderWithoutTheLoaderGivesTheMessageToShow) {
    TempDir empty;
    auto checked = webview2_runtime_check(empty.path());
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), kWebView2LoaderMissingText);
}

TEST(WebView2Loader, AFileThatIsNoLoaderIsRefusedWithTheSameMessage) {
    TempDir folder;
    std::ofstream(folder.path() / "WebView2Loader.dll", std::ios::binary) << "MZ but nothing else";
    auto checked = webview2_runtime_check(folder.path());
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().starts_with(kWebView2LoaderMissingText)) << checked.error();
}

TEST(WebView2Loader, TheRealLoaderWithoutARuntimeSaysTheRuntimeIsMissing) {
    // Wine has no WebView2 runtime, so the SDK's own loader answers that none is installed.
    auto checked = webview2_runtime_check(VELTROX_WEBVIEW2_LOADER_DIR);
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().starts_with(kWebView2RuntimeMissingText)) << checked.error();
}

TEST(AppSchemeRulesOnWindows, TheBundledPagesAreTheProgramsResources) {
    for (const char* name : {"index.html", "app.js", "app.css"}) {
        SCOPED_TRACE(name);
        auto page = bundled_page(name);
        ASSERT_TRUE(page);
        const std::string expected = read_file(std::filesystem::path(VELTROX_PAGE_DIR) / name);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(std::string(page->begin(), page->end()), expected);
    }
    EXPECT_FALSE(bundled_page("missing.js"));
    EXPECT_FALSE(bundled_page("INDEX.HTML")) << "names are the scheme's, exactly";
}

TEST(AppSchemeRulesOnWindows, APageAsksForABodyBufferInOneExactForm) {
    struct Case {
        const char* json;
        bool taken;
    };
    const Case cases[] = {
        {R"({"veltrox":"body","id":"3-a","size":262144})", true},
        {R"({"veltrox":"body","id":"3-a","size":99999999999})", true},  // too large: refused later, by the limit
        {R"({"veltrox":"raw","id":"3-a","size":4})", false},
        {R"({"veltrox":"body","id":7,"size":4})", false},
        {R"({"veltrox":"body","id":"","size":4})", false},
        {R"({"veltrox":"body","id":"3-a","size":-4})", false},
        {R"({"veltrox":"body","id":"3-a","size":4.5})", false},
        {R"({"veltrox":"body","id":"3-a"})", false},
        {R"(["body","3-a",4])", false},
        {R"("a string message")", false},
        {"not json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto request = parse_body_request(c.json);
        EXPECT_EQ(request.has_value(), c.taken);
    }
    auto request = parse_body_request(R"({"veltrox":"body","id":"3-a","size":262144})");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, "3-a");
    EXPECT_EQ(request->size, 262144u);
}

TEST(AppSchemeRulesOnWindows, NotesAndResponseHeadersAreWhatThePageAndTheEngineRead) {
    EXPECT_EQ(Json::parse(webview2_note(kRawAnswerNote, "1-\"x")), (Json{{"veltrox", "raw"}, {"id", "1-\"x"}}));
    EXPECT_EQ(response_header_lines("application/json", {}), "Content-Type: application/json\nCache-Control: no-store");
    EXPECT_EQ(response_header_lines("text/html; charset=utf-8", resource_headers("index.html")),
              std::string("Content-Type: text/html; charset=utf-8\nCache-Control: no-store\nContent-Security-Policy: ") +
                  kDocumentPolicy);
}

}  // namespace
}  // namespace veltrox
