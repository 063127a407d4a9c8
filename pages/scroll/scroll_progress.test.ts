import { describe, expect, it } from "vitest";
import { key } from "../shared/test_keys";
import { scrollKeyCommand } from "./scroll_keys";
import {
  autoButtonLabel,
  autoSwitchArgs,
  BAD_PROGRESS,
  INITIAL_SCROLL_PAGE,
  readProgress,
  receiveProgress,
  scrollMessage,
  scrollTitle,
  type ScrollProgress,
} from "./scroll_progress";

const AUTO_START = "자동으로 스크롤하며 이어 붙입니다";
const AUTO_OK = "스크롤하며 이어 붙이는 중입니다";
const AUTO_PAUSED = "마우스를 움직여 잠시 멈췄습니다. 1초 가만히 두면 이어서 스크롤합니다";
const MANUAL_START = "대상 창을 천천히 스크롤하세요";
const MANUAL_OK = "이어 붙이는 중입니다";
const MANUAL_NOMATCH = "이어 붙이지 못했습니다. 더 천천히 스크롤하세요";
const NOSCROLL = "자동 스크롤이 되지 않아 수동으로 전환했습니다. 대상 창을 직접 스크롤하세요";
const STUCK = "자동으로 이어 붙이지 못해 수동으로 전환했습니다. 대상 창을 천천히 직접 스크롤하세요";
const NOINPUT = "마우스 입력을 보낼 수 없어 수동으로 전환했습니다. 대상 창을 직접 스크롤하세요";

const auto = (status: string, height = 100): ScrollProgress => ({ height, status, auto: true });
const manual = (status: string, height = 100): ScrollProgress => ({ height, status, auto: false });

const after = (events: ScrollProgress[]) => events.reduce(receiveProgress, INITIAL_SCROLL_PAGE);

describe("scroll control message", () => {
  it.each<[string, ScrollProgress[], string]>([
    ["before any event: the automatic start", [], AUTO_START],
    ["routine automatic", [auto("ok")], AUTO_OK],
    ["routine manual", [manual("ok")], MANUAL_OK],
    ["a noscroll fallback stays through manual ok events", [manual("noscroll"), manual("ok"), manual("ok")], NOSCROLL],
    ["the fallback stays through unchanged and start", [manual("stuck"), manual("unchanged"), manual("start")], STUCK],
    ["a fallback reported while still automatic shows its own sentence", [auto("noinput")], NOINPUT],
    ["the reason sticks across an automatic-flagged fallback then manual ok", [auto("noinput"), manual("ok")], NOINPUT],
    ["automatic ok after a fallback forgets it", [manual("noscroll"), auto("ok")], AUTO_OK],
    ["forgotten for good once automatic resumed", [manual("noscroll"), auto("ok"), manual("ok")], MANUAL_OK],
    ["a status with its own sentence replaces the reason", [manual("stuck"), manual("nomatch")], MANUAL_NOMATCH],
    ["the reason comes back after such a status", [manual("stuck"), manual("nomatch"), manual("ok")], STUCK],
    ["the newest reason wins", [manual("noscroll"), manual("stuck"), manual("ok")], STUCK],
    ["paused while automatic", [auto("paused")], AUTO_PAUSED],
    ["paused while manual shows the manual start sentence", [manual("paused")], MANUAL_START],
    ["full while automatic", [auto("full")], "높이 한계에 도달했습니다. 마무리합니다"],
    ["full while manual", [manual("full")], "높이 한계에 도달했습니다. 완료를 누르세요"],
    ["bottom while automatic", [auto("bottom")], "끝까지 내려갔습니다. 마무리합니다"],
    ["bottom while manual", [manual("bottom")], "끝까지 내려갔습니다"],
    ["toolong while manual", [manual("toolong")], "단계 한계에 도달했습니다. 완료를 누르세요"],
    ["unchanged while automatic", [auto("unchanged")], "끝까지 내려갔는지 확인하는 중입니다"],
    ["an unknown status shows nothing", [auto("wandering")], ""],
    ["a prototype name is no status", [manual("constructor")], ""],
    ["an unknown status does not bring the reason back", [manual("stuck"), manual("wandering")], ""],
  ])("%s", (_, events, expected) => {
    expect(scrollMessage(after(events))).toBe(expected);
  });
});

describe("scroll control title and first button", () => {
  it("starts at 0px offering manual scrolling", () => {
    expect(scrollTitle(INITIAL_SCROLL_PAGE)).toBe("스크롤 캡처 · 0px");
    expect(autoButtonLabel(INITIAL_SCROLL_PAGE)).toBe("수동으로");
    expect(autoSwitchArgs(INITIAL_SCROLL_PAGE)).toEqual({ enabled: false });
  });

  it("follows the reported height and the reported way of scrolling", () => {
    const state = after([auto("ok", 1200), manual("ok", 2480)]);
    expect(scrollTitle(state)).toBe("스크롤 캡처 · 2480px");
    expect(autoButtonLabel(state)).toBe("자동으로");
    expect(autoSwitchArgs(state)).toEqual({ enabled: true });
  });

  it("keeps offering manual scrolling until the core reports the switch", () => {
    const state = after([auto("ok")]);
    // The click only sends the command; the label waits for the next report.
    expect(autoSwitchArgs(state)).toEqual({ enabled: false });
    expect(autoButtonLabel(state)).toBe("수동으로");
    expect(autoButtonLabel(receiveProgress(state, auto("ok")))).toBe("수동으로");
    expect(autoButtonLabel(receiveProgress(state, manual("ok")))).toBe("자동으로");
  });
});

describe("scroll progress payload", () => {
  it("reads the core's payload", () => {
    expect(readProgress({ height: 2480, status: "ok", auto: false })).toEqual(manual("ok", 2480));
  });

  it.each<[string, unknown]>([
    ["null", null],
    ["a string", "ok"],
    ["a missing height", { status: "ok", auto: true }],
    ["a negative height", { height: -1, status: "ok", auto: true }],
    ["a height that is no number", { height: "2480", status: "ok", auto: true }],
    ["an infinite height", { height: Infinity, status: "ok", auto: true }],
    ["a status that is no string", { height: 0, status: 1, auto: true }],
    ["auto that is no boolean", { height: 0, status: "ok", auto: "true" }],
  ])("refuses %s", (_, payload) => {
    expect(() => readProgress(payload)).toThrow(BAD_PROGRESS);
  });
});

describe("scroll control keys", () => {
  it.each([
    ["Enter finishes", key("Enter"), "finish_scroll_capture"],
    ["Ctrl+Enter finishes too", key("Enter", { ctrl: true }), "finish_scroll_capture"],
    ["Escape cancels", key("Escape"), "cancel_scroll_capture"],
    ["Shift+Escape cancels too", key("Escape", { shift: true }), "cancel_scroll_capture"],
    ["Space does nothing", key(" "), null],
    ["letters do nothing", key("q"), null],
  ])("%s", (_, input, expected) => {
    expect(scrollKeyCommand(input)).toBe(expected);
  });
});
