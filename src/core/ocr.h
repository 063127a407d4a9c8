#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_registry.h"
#include "core/settings_store.h"
#include "platform/process_runner.h"
#include "platform/program_conventions.h"

namespace veltrox {

inline constexpr const char* kTesseractMissingText = "Tesseract가 설치되어 있지 않습니다";
inline constexpr const char* kEmptyOcrLangText = "OCR 언어를 입력하세요. 예: kor+eng";
inline constexpr const char* kTesseractStartText = "Tesseract를 실행하지 못했습니다: ";
inline constexpr const char* kTesseractInputText = "Tesseract 입력을 열지 못했습니다";
inline constexpr const char* kRecognitionFailedText = "문자 인식에 실패했습니다: ";
inline constexpr const char* kTesseractTimeoutText = "Tesseract가 제한 시간 안에 끝나지 않아 중지했습니다";

// Far beyond what a slow machine needs: the listing reads a folder, and a full 4K screen of dense text
// takes tens of seconds on one core.
inline constexpr std::chrono::milliseconds kLanguageListingTimeLimit{10'000};
inline constexpr std::chrono::milliseconds kRecognitionTimeLimit{120'000};
// The program's own words in a message stop after this many characters: one line on a small screen.
inline constexpr size_t kProgramWordsLimit = 80;

// The Tesseract program: `tesseract` (`tesseract.exe` on Windows) in each PATH directory, then the
// usual install places. Looked up on every call, so an install while the app runs is seen at once.
std::optional<std::filesystem::path> locate_tesseract(ProcessRunner& runner,
                                                      const ProgramConventions& conventions = program_conventions());

// The language data the program reports; empty when it cannot be run or is out of time.
std::vector<std::string> installed_languages(ProcessRunner& runner, const std::filesystem::path& program);

// A program's output as one line for a message: invalid bytes replaced, every run of white space or
// control characters one space, at most kProgramWordsLimit characters and then "…".
std::string program_words(std::string_view bytes);

// "kor+eng", "kor, eng" and "kor eng" all give {"kor", "eng"}; order and repeats are kept.
std::vector<std::string> split_language_codes(std::string_view lang);

// The program's text with page breaks and carriage returns gone and no white space at line ends.
std::string clean_recognized_text(std::string_view out);

// "사용할 수 있는 OCR 언어가 없습니다(요청: kor). 언어 데이터를 설치하세요"
std::string no_usable_language_text(std::string_view ocr_lang);

// get_ocr_status, set_ocr_lang, ocr_image. Without a runner the program counts as not installed.
void register_ocr_commands(CommandRegistry& commands, SettingsStore& store, ProcessRunner* runner);

}  // namespace veltrox
