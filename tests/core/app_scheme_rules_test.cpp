/*
 * Pins down how requests to the veltrox scheme are sorted, admitted, read and answered, by calling
 * plain functions on literal values with no window or web view. The tests follow a request from
 * its address to its endpoint, then to who may call it, then to its body and the way the answer
 * travels. Several are tables run in a loop, so a new rule there is a new row. No state passes
 * from one test to the next.
 */
#include "platform/app_scheme_rules.h"

#include <gtest/gtest.h>

namespace veltrox {
namespace {

// The literals arrive as C strings, so a text ends at its first zero byte; embedded zeros would
// need an explicit length.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(AppSchemeRules, AddressesGoToTheirEndpoint) {
    struct Case {
        const char* uri;
        std::optional<SchemeEndpoint> endpoint;
        const char* name;
    };
    // The name is what follows the endpoint's prefix, with query and fragment cut off:
    // app.js?v=2#top gives app.js. Services carry their meaning in the endpoint, so their name
    // stays empty.
    const Case cases[] = {
        {"veltrox://app/index.html", SchemeEndpoint::resource, "index.html"},
        {"veltrox://app/app.js?v=2#top", SchemeEndpoint::resource, "app.js"},
        {"veltrox://app/ipc/get_capture", SchemeEndpoint::command, "get_capture"},
        {"veltrox://app/ipc/pin_zoom?x=1", SchemeEndpoint::command, "pin_zoom"},
        {"veltrox://app/event/capture:active", SchemeEndpoint::event, "capture:active"},
        {"veltrox://app/service/focus", SchemeEndpoint::focus, ""},
        {"veltrox://app/service/opacity", SchemeEndpoint::opacity, ""},
        // Not a service: served as a resource name, which then fails the name check.
        {"veltrox://app/service/focus/more", SchemeEndpoint::resource, "service/focus/more"},
        {"veltrox://other/ipc/get_capture", std::nullopt, ""},
        {"https://app/ipc/get_capture", std::nullopt, ""},
        {"veltrox://app", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        auto target = parse_scheme_uri(c.uri);
        // Stops the test on a mismatch, so past the next line both optionals are known to hold a
        // value.
        ASSERT_EQ(target.has_value(), c.endpoint.has_value());
        if (!target) continue;
        EXPECT_EQ(target->endpoint, *c.endpoint);
        EXPECT_EQ(target->name, c.name);
    }
}

TEST(AppSchemeRules, OnlyTheAppsDocumentCountsAsThePage) {
    EXPECT_EQ(document_uri(""), "veltrox://app/index.html");
    EXPECT_EQ(document_uri("view=pin&label=pin-3"), "veltrox://app/index.html?view=pin&label=pin-3");
    // The path must match in full: index.htmlx shares the prefix yet is refused, while a query or
    // fragment after index.html changes nothing.
    const std::pair<const char*, bool> cases[] = {
        {"veltrox://app/index.html", true},
        {"veltrox://app/index.html?view=overlay", true},
        {"veltrox://app/index.html#x", true},
        {"veltrox://app/index.htmlx", false},
        {"veltrox://app/app.js", false},
        {"veltrox://app/", false},
        {"https://example.com/index.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [uri, document] : cases) EXPECT_EQ(is_document_uri(uri), document) << uri;
    // A null address must be answered with false, not read as a string.
    EXPECT_FALSE(is_document_uri(static_cast<const char*>(nullptr)));
}

TEST(AppSchemeRules, ResourcesArePlainNamesWithTheirTypes) {
    // Both slashes, a leading dot and a double dot anywhere are refused, so a name cannot lead to
    // another directory. The percent sign is refused as it stands, so a%2fb fails without being
    // decoded.
    const std::pair<const char*, bool> names[] = {
        {"index.html", true}, {"app.js", true}, {"look-2_x.css", true}, {"", false},
        {".hidden", false},   {"a/b.js", false}, {"..", false},        {"a..b", false},
        {"a\\b", false},      {"a%2fb", false},  {"한글.js", false},   {"a b", false},
    };
    for (const auto& [name, plain] : names) EXPECT_EQ(is_plain_resource_name(name), plain) << name;
    EXPECT_EQ(content_type_for("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_for("app.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type_for("app.css"), "text/css; charset=utf-8");
    EXPECT_EQ(content_type_for("icon.png"), "image/png");
    EXPECT_EQ(content_type_for("data.bin"), "application/octet-stream");
    // Asserted, not expected, because the next line indexes the first header.
    ASSERT_EQ(resource_headers("index.html").size(), 1u);
    EXPECT_EQ(resource_headers("index.html")[0].first, "Content-Security-Policy");
    EXPECT_TRUE(resource_headers("app.js").empty());
}

TEST(AppSchemeRules, OnlyTheAppsOwnViewsShowingItsDocumentMayCall) {
    const SchemeTarget command{SchemeEndpoint::command, "get_settings"};
    const SchemeTarget event{SchemeEndpoint::event, "capture:active"};
    const SchemeTarget focus{SchemeEndpoint::focus, {}};
    const SchemeTarget resource{SchemeEndpoint::resource, "app.js"};
    const char* page = "veltrox://app/index.html?view=pin";
    struct Case {
        const char* what;
        SchemeTarget target;
        SchemeCaller caller;
        int status;  // 0: allowed
    };
    // The caller's fields are, in order: known to the app, the document it shows, the method,
    // whether commands have a handler, whether events have one. Each refused row breaks a single
    // condition, so its status can be traced to that one.
    const Case cases[] = {
        {"a window the app made", command, {true, page, "POST", true, true}, 0},
        {"a view the app does not know", command, {false, page, "POST", true, true}, 403},
        {"the app's view gone elsewhere", command, {true, "https://example.com/", "POST", true, true}, 403},
        {"the app's view on another resource", focus, {true, "veltrox://app/app.js", "POST", true, true}, 403},
        {"a GET", command, {true, page, "GET", true, true}, 405},
        {"commands before anyone takes them", command, {true, page, "POST", false, true}, 503},
        {"events before anyone takes them", event, {true, page, "POST", true, false}, 503},
        {"events need only their own handler", event, {true, page, "POST", false, true}, 0},
        {"a service needs no handler", focus, {true, page, "POST", false, false}, 0},
        {"resources are for anyone", resource, {false, "", "GET", false, false}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto refused = refuse_caller(c.target, c.caller);
        // No refusal is turned into 0 so that allowed and refused rows share one comparison.
        EXPECT_EQ(refused ? refused->status : 0, c.status);
        if (refused && refused->status == 403) {
            EXPECT_EQ(refused->text, kForeignWindowText);
        }
    }
}

TEST(AppSchemeRules, BodiesStopAtTheLimitAndSayWhy) {
    EXPECT_EQ(body_too_large_text(), "명령 내용이 너무 큽니다: 최대 128 MB");
    // Two bytes short of the limit: the first append lands exactly on it and passes, the next
    // single byte is over.
    Bytes body(kLargestBody - 2);
    const uint8_t piece[3] = {1, 2, 3};
    EXPECT_TRUE(append_body(body, piece, 2));
    EXPECT_EQ(body.size(), kLargestBody);
    EXPECT_FALSE(append_body(body, piece, 1));
    EXPECT_EQ(body.size(), kLargestBody);
    // The refused append offered piece[0], which is 1; a last byte of 2 shows that the body was
    // left untouched.
    EXPECT_EQ(body.back(), 2);
}

TEST(AppSchemeRules, CommandArgumentsAreJsonOrTheRawBodyWithItsHeaders) {
    // The charset parameter after the media type must not keep the body from being parsed as JSON.
    auto json = command_input(bytes_of(R"({"factor":2})"), {{"content-type", "application/json; charset=utf-8"}});
    ASSERT_TRUE(json);
    EXPECT_EQ(std::get<Json>(*json)["factor"], 2);

    // A body declared as JSON that does not parse is an error; it does not fall back to a raw
    // body.
    auto broken = command_input(bytes_of("{"), {{"content-type", "application/json"}});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), kBadJsonText);

    // 0x89 cannot start a UTF-8 character, so this body survives only if it is never handled as
    // text.
    auto raw = command_input(bytes_of("\x89PNG"), {{"content-type", "application/octet-stream"}, {"x-region", "-3,4"}});
    ASSERT_TRUE(raw);
    const auto& body = std::get<RawBody>(*raw);
    EXPECT_EQ(body.bytes, bytes_of("\x89PNG"));
    EXPECT_EQ(body.headers.at("x-region"), "-3,4");

    // No type at all is a raw body too: the command decides what it makes of it.
    EXPECT_TRUE(std::holds_alternative<RawBody>(*command_input(bytes_of("{}"), {})));
    EXPECT_EQ(lower_header_name("X-Veltrox-Call"), "x-veltrox-call");
}

TEST(AppSchemeRules, EventPayloadsAndTheOpacityServiceReadTheirBodies) {
    // An empty body is a valid event with a default Json payload, whereas the opacity service
    // below rejects one.
    EXPECT_EQ(*event_payload({}), Json());
    EXPECT_EQ(*event_payload(bytes_of(R"("overlay-1")")), Json("overlay-1"));
    EXPECT_EQ(event_payload(bytes_of("not json")).error(), kBadEventText);

    EXPECT_DOUBLE_EQ(*opacity_argument(bytes_of(R"({"opacity":0.25})")), 0.25);
    // Only an object with a numeric opacity will do: a quoted number, a missing key, an array, a
    // bare number and an empty body all get the same error.
    for (const char* bad : {R"({"opacity":"0.5"})", R"({})", "[0.5]", "0.5", ""})
        EXPECT_EQ(opacity_argument(bytes_of(bad)).error(), kBadOpacityText) << bad;
}

TEST(AppSchemeRules, OnlyLargeNamedByteAnswersGoThroughSharedMemory) {
    // The threshold is inclusive: exactly that many bytes qualify, one fewer does not.
    const Answer large = Answer::raw(Bytes(kSharedMemoryThreshold));
    const Answer small = Answer::raw(Bytes(kSharedMemoryThreshold - 1));
    // Same bytes as large, so the flag alone accounts for the different result.
    Answer refused = large;
    refused.allow_shared_memory = false;
    EXPECT_TRUE(answers_through_shared_memory(large, "1-abc"));
    EXPECT_FALSE(answers_through_shared_memory(large, ""));
    EXPECT_FALSE(answers_through_shared_memory(small, "1-abc"));
    EXPECT_FALSE(answers_through_shared_memory(refused, "1-abc"));
    EXPECT_FALSE(answers_through_shared_memory(Answer::value(Json::array()), "1-abc"));
    EXPECT_FALSE(answers_through_shared_memory(Answer::failure("x"), "1-abc"));
}

TEST(AppSchemeRules, BodiesSentAheadAreTakenOnceByTheirWindowAndOnlyAFewAreKept) {
    BodiesAhead<Result<Bytes>> bodies;
    // Five bodies are one more than pin-1 gets to keep here: id0 is dropped while id1 is still
    // there to take.
    for (int i = 0; i < 5; ++i) bodies.keep("pin-1", "id" + std::to_string(i), Bytes{uint8_t(i)});
    // Reuses id4 under another window, and keeps a failure in place of bytes so that the later
    // take can report why.
    bodies.keep("pin-2", "id4", fail(body_too_large_text()));

    EXPECT_FALSE(bodies.take("pin-1", "id0")) << "the oldest gave way";
    EXPECT_FALSE(bodies.take("overlay-0", "id1")) << "another window's body";
    auto taken = bodies.take("pin-1", "id1");
    // The outer check says a body was found, the inner one that it holds bytes and not a refusal.
    ASSERT_TRUE(taken && *taken);
    EXPECT_EQ(**taken, Bytes{1});
    EXPECT_FALSE(bodies.take("pin-1", "id1")) << "taken once";
    auto refusal = bodies.take("pin-2", "id4");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->error(), body_too_large_text());
    // id4 of pin-1 was never taken, so its absence afterwards comes from forget.
    bodies.forget("pin-1");
    EXPECT_FALSE(bodies.take("pin-1", "id4"));
}

}  // namespace
}  // namespace veltrox
