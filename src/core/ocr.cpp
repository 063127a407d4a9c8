/*
 * Recognizes text by running the installed Tesseract as a child process. For an image, the program
 * is located, asked for its languages, and run with those wanted codes it really has; its output
 * is then cleaned and returned with the codes that were missing. The status command uses the same
 * locating and listing steps, and nothing they find is kept between calls. The wanted languages
 * live in the settings store, which one command writes and the other two read from a snapshot.
 */
#include "core/ocr.h"

#include <algorithm>
#include <array>

#include "core/command_args.h"
#include "core/utf8_text.h"

namespace veltrox {
namespace {

// The usual install places; each system tries only those in its own path form, since a path of the
// other form would name a place relative to the current folder or drive, where anyone may put a program.
constexpr std::array<std::string_view, 5> kFixedTesseractPaths{
    "/opt/homebrew/bin/tesseract",
    "/usr/local/bin/tesseract",
    "/usr/bin/tesseract",
    "C:\\Program Files\\Tesseract-OCR\\tesseract.exe",
    "C:\\Program Files (x86)\\Tesseract-OCR\\tesseract.exe",
};

// Tells the two path forms apart by the colon in second place: "C:\\Program Files" has it,
// "/usr/bin" does not.
bool is_drive_path(std::string_view path) { return path.size() > 2 && path[1] == ':'; }

// Tesseract's own threads only slow a single small image down on a busy machine.
const std::vector<std::pair<std::string, std::string>> kChildEnvironment{{"OMP_THREAD_LIMIT", "1"}};

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    for (char32_t scalar : utf8_scalars(bytes, U'\uFFFD')) append_utf8(text, scalar);
    return text;
}

// The pieces are views into `text`, which must outlive them. Empty pieces are kept, so "a::b"
// split at ':' gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (size_t start = 0;;) {
        size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

std::string_view trim_end_white_space(std::string_view line) {
    std::string_view kept = trim_white_space(line);
    if (kept.empty()) return {};
    // The trimmed view points into `line`, so its end gives the length to keep while the
    // indentation stays: "  ab  " has its trimmed part at offset 2 with size 2, and the first 4
    // characters remain. A blank line returns earlier, before any pointer is compared.
    return line.substr(0, static_cast<size_t>(kept.data() + kept.size() - line.data()));
}

// The program asked for its language data.
ProcessRun list_languages(ProcessRunner& runner, const std::filesystem::path& program) {
    return runner.run(program, {"--list-langs"}, "", kChildEnvironment, kLanguageListingTimeLimit);
}

std::vector<std::string> listed_languages(const ProcessRun& run) {
    if (run.failure != ProcessRun::Failure::none) return {};
    // Both streams are read, standard output first, so the codes are found whichever one the
    // program writes them to.
    const std::string listing = utf8_lossy(run.out) + utf8_lossy(run.err);
    std::vector<std::string_view> lines = split_at(listing, '\n');
    std::vector<std::string> codes;
    // The first line is the program's heading.
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view code = trim_white_space(lines[i]);
        // "osd" is Tesseract's orientation and script data, not a language to read text in.
        if (!code.empty() && code != "osd") codes.emplace_back(code);
    }
    return codes;
}

// The message for a run that did not end on its own, if it did not.
std::optional<std::string> run_failure_text(const ProcessRun& run) {
    // Covers only how the run ended; a nonzero exit code still counts as `none` here, so the
    // caller checks it separately.
    switch (run.failure) {
        case ProcessRun::Failure::not_started: return kTesseractStartText + run.failure_text;
        case ProcessRun::Failure::no_input: return kTesseractInputText;
        case ProcessRun::Failure::wait_failed: return run.failure_text;
        case ProcessRun::Failure::timed_out: return kTesseractTimeoutText;
        case ProcessRun::Failure::none: break;
    }
    return std::nullopt;
}

Answer ocr_status(SettingsStore& store, ProcessRunner* runner) {
    auto settings = store.snapshot();
    if (!settings) return Answer::failure(settings.error());
    std::optional<std::filesystem::path> program;
    // A program can be found only through a runner, so a set `program` also means `runner` may be
    // dereferenced below.
    if (runner) program = locate_tesseract(*runner);
    Json installed = Json::array();
    if (program) {
        for (std::string& code : installed_languages(*runner, *program)) installed.push_back(std::move(code));
    }
    return Answer::value(Json{
        {"found", program.has_value()},
        {"path", program ? Json(path_display_text(*program)) : Json(nullptr)},
        {"installed", std::move(installed)},
        {"lang", settings->ocr_lang},
    });
}

Answer set_ocr_lang(SettingsStore& store, const Call& call) {
    auto args = decode_args<std::string>(call, {"lang"});
    if (!args) return Answer::failure(args.error());
    const std::string lang(trim_white_space(std::get<0>(*args)));
    // Text made only of separators, such as ", +", holds no code and is refused. Otherwise the
    // trimmed text is stored as typed, and split again at each recognition.
    if (split_language_codes(lang).empty()) return Answer::failure(kEmptyOcrLangText);
    if (auto changed = store.change([&](Settings& s) { s.ocr_lang = lang; }); !changed)
        return Answer::failure(changed.error());
    return Answer::null();
}

Answer ocr_image(SettingsStore& store, ProcessRunner* runner, const Call& call) {
    auto body = raw_body(call);
    if (!body) return Answer::failure(body.error());
    auto settings = store.snapshot();
    if (!settings) return Answer::failure(settings.error());
    const std::string& ocr_lang = settings->ocr_lang;

    std::optional<std::filesystem::path> program;
    if (runner) program = locate_tesseract(*runner);
    if (!program) return Answer::failure(kTesseractMissingText);

    const ProcessRun listing = list_languages(*runner, *program);
    // Without this check a listing that ran out of time would look like an empty one and be
    // reported as missing language data.
    if (listing.failure == ProcessRun::Failure::timed_out) return Answer::failure(kTesseractTimeoutText);
    const std::vector<std::string> installed = listed_languages(listing);
    std::string usable;
    Json missing = Json::array();
    for (std::string& code : split_language_codes(ocr_lang)) {
        // Missing codes do not stop the recognition while one usable code is left: "kor+eng+jpn"
        // without jpn installed runs with "kor+eng" and reports jpn as missing.
        if (std::find(installed.begin(), installed.end(), code) == installed.end()) {
            missing.push_back(std::move(code));
        } else {
            usable += (usable.empty() ? "" : "+") + code;
        }
    }
    if (usable.empty()) return Answer::failure(no_usable_language_text(ocr_lang));

    const Bytes& image = (*body)->bytes;
    ProcessRun run = runner->run(*program, {"stdin", "stdout", "-l", usable, "--psm", "6"},
                                 std::string(image.begin(), image.end()), kChildEnvironment, kRecognitionTimeLimit);
    // How the run ended comes first, since the exit code and output matter only for a program that
    // ended on its own.
    if (auto failed = run_failure_text(run)) return Answer::failure(*failed);
    if (run.exit_code != 0) return Answer::failure(kRecognitionFailedText + program_words(run.err));
    return Answer::value(Json{{"text", clean_recognized_text(run.out)}, {"missing", std::move(missing)}});
}

}  // namespace

std::optional<std::filesystem::path> locate_tesseract(ProcessRunner& runner, const ProgramConventions& conventions) {
    std::vector<std::filesystem::path> candidates;
    const std::string file_name = "tesseract" + std::string(conventions.program_suffix);
    if (auto path = runner.environment_variable("PATH")) {
        for (std::string_view dir : split_at(*path, conventions.path_list_separator)) {
            // An empty PATH entry would leave the bare file name, which is looked up in the
            // current folder.
            if (!dir.empty()) candidates.push_back(path_from_utf8(dir) / file_name);
        }
    }
    for (std::string_view fixed : kFixedTesseractPaths) {
        if (is_drive_path(fixed) == conventions.drive_paths) candidates.push_back(path_from_utf8(fixed));
    }
    // Candidates stand in order of preference, so a program on PATH wins over one in a fixed
    // place.
    for (const auto& candidate : candidates) {
        if (runner.is_regular_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> installed_languages(ProcessRunner& runner, const std::filesystem::path& program) {
    return listed_languages(list_languages(runner, program));
}

std::string program_words(std::string_view bytes) {
    std::string words;
    size_t count = 0;
    bool gap = false;
    for (char32_t scalar : utf8_scalars(bytes, U'\uFFFD')) {
        if (is_white_space(scalar) || scalar < 0x20 || (scalar >= 0x7f && scalar < 0xa0)) {
            // A gap is only noted here and written before the next visible character, so blanks at
            // the start and end leave no space.
            gap = count > 0;
            continue;
        }
        // The pending space counts too: after 79 characters and a gap, the next character would
        // make 81, so the text stops at 79. Exactly 80 characters get no "…".
        if (count + (gap ? 1 : 0) >= kProgramWordsLimit) return words + "…";
        if (gap) {
            words += ' ';
            ++count;
            gap = false;
        }
        append_utf8(words, scalar);
        ++count;
    }
    return words;
}

std::vector<std::string> split_language_codes(std::string_view lang) {
    std::vector<std::string> codes(1);
    for (char32_t scalar : utf8_scalars(lang, U'\uFFFD')) {
        if (scalar == U'+' || scalar == U',' || is_white_space(scalar)) {
            // The last element is the code being filled. A new one opens only when it has text, so
            // the comma and space in "kor, eng" make one break; an element still empty at the end
            // is dropped.
            if (!codes.back().empty()) codes.emplace_back();
        } else {
            append_utf8(codes.back(), scalar);
        }
    }
    if (codes.back().empty()) codes.pop_back();
    return codes;
}

std::string clean_recognized_text(std::string_view out) {
    std::string text = utf8_lossy(out);
    // The program ends each page with a form feed.
    std::erase_if(text, [](char c) { return c == '\r' || c == '\f'; });
    std::vector<std::string_view> lines = split_at(text, '\n');
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += trim_end_white_space(lines[i]);
    }
    // This last trim removes blank lines at both ends, and with them the first line's indentation;
    // blank lines in between stay.
    return std::string(trim_white_space(joined));
}

std::string no_usable_language_text(std::string_view ocr_lang) {
    return "사용할 수 있는 OCR 언어가 없습니다(요청: " + std::string(ocr_lang) + "). 언어 데이터를 설치하세요";
}

void register_ocr_commands(CommandRegistry& commands, SettingsStore& store, ProcessRunner* runner) {
    // The handlers copy these pointers, so the store and the runner must outlive the registered
    // commands.
    SettingsStore* s = &store;
    commands.add("get_ocr_status", Exec::recognition, [s, runner](const Call&) { return ocr_status(*s, runner); });
    commands.add("set_ocr_lang", Exec::quick, [s](const Call& call) { return set_ocr_lang(*s, call); });
    commands.add("ocr_image", Exec::recognition, [s, runner](const Call& call) { return ocr_image(*s, runner, call); });
}

}  // namespace veltrox
