// What the scroll control page shows: the runner's last progress report and the reason it last fell back to manual.

export interface ScrollProgress {
  height: number;
  status: string;
  auto: boolean;
}

const FALLBACK_REASONS = ["noscroll", "stuck", "noinput"] as const;
export type FallbackReason = (typeof FALLBACK_REASONS)[number];

const ROUTINE_STATUSES: readonly string[] = ["start", "ok", "unchanged"];

export interface ScrollPageState {
  progress: ScrollProgress;
  sticky: FallbackReason | null;
}

export const INITIAL_SCROLL_PAGE: ScrollPageState = {
  progress: { height: 0, status: "start", auto: true },
  sticky: null,
};

export const BAD_PROGRESS = "스크롤 진행 상황의 형식이 잘못되었습니다";

const AUTOMATIC_MESSAGES: Readonly<Record<string, string>> = {
  start: "자동으로 스크롤하며 이어 붙입니다",
  ok: "스크롤하며 이어 붙이는 중입니다",
  unchanged: "끝까지 내려갔는지 확인하는 중입니다",
  nomatch: "겹침이 부족해 더 작게 다시 시도합니다",
  full: "높이 한계에 도달했습니다. 마무리합니다",
  bottom: "끝까지 내려갔습니다. 마무리합니다",
  toolong: "단계 한계에 도달했습니다. 마무리합니다",
  paused: "마우스를 움직여 잠시 멈췄습니다. 1초 가만히 두면 이어서 스크롤합니다",
};

const MANUAL_MESSAGES: Readonly<Record<string, string>> = {
  start: "대상 창을 천천히 스크롤하세요",
  ok: "이어 붙이는 중입니다",
  unchanged: "스크롤을 기다리는 중입니다",
  nomatch: "이어 붙이지 못했습니다. 더 천천히 스크롤하세요",
  full: "높이 한계에 도달했습니다. 완료를 누르세요",
  bottom: "끝까지 내려갔습니다",
  toolong: "단계 한계에 도달했습니다. 완료를 누르세요",
  paused: "대상 창을 천천히 스크롤하세요",
  noscroll: "자동 스크롤이 되지 않아 수동으로 전환했습니다. 대상 창을 직접 스크롤하세요",
  stuck: "자동으로 이어 붙이지 못해 수동으로 전환했습니다. 대상 창을 천천히 직접 스크롤하세요",
  noinput: "마우스 입력을 보낼 수 없어 수동으로 전환했습니다. 대상 창을 직접 스크롤하세요",
};

function isFallbackReason(word: string): word is FallbackReason {
  return (FALLBACK_REASONS as readonly string[]).includes(word);
}

/** The event payload as progress; anything else is refused rather than shown half-read. */
export function readProgress(payload: unknown): ScrollProgress {
  if (typeof payload !== "object" || payload === null) throw new Error(BAD_PROGRESS);
  const { height, status, auto } = payload as Record<string, unknown>;
  if (typeof height !== "number" || !Number.isFinite(height) || height < 0) throw new Error(BAD_PROGRESS);
  if (typeof status !== "string" || typeof auto !== "boolean") throw new Error(BAD_PROGRESS);
  return { height, status, auto };
}

export function receiveProgress(state: ScrollPageState, progress: ScrollProgress): ScrollPageState {
  let sticky = state.sticky;
  if (isFallbackReason(progress.status)) sticky = progress.status;
  else if (progress.auto) sticky = null;
  return { progress, sticky };
}

/** The sentence under the title; empty for a status word the page does not know. */
export function scrollMessage(state: ScrollPageState): string {
  const { status, auto } = state.progress;
  const key = state.sticky !== null && ROUTINE_STATUSES.includes(status) ? state.sticky : status;
  const table = auto && !isFallbackReason(key) ? AUTOMATIC_MESSAGES : MANUAL_MESSAGES;
  // Own keys only: a status such as "constructor" must not find the object's prototype.
  return Object.hasOwn(table, key) ? table[key] : "";
}

export function scrollTitle(state: ScrollPageState): string {
  return `스크롤 캡처 · ${state.progress.height}px`;
}

/** The first button offers the other way of scrolling; it follows the core's report, not the click. */
export function autoButtonLabel(state: ScrollPageState): string {
  return state.progress.auto ? "수동으로" : "자동으로";
}

export function autoSwitchArgs(state: ScrollPageState): { enabled: boolean } {
  return { enabled: !state.progress.auto };
}
