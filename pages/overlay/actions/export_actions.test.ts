import { describe, expect, it, vi } from "vitest";
import type { Rect } from "../geometry";
import type { Phase } from "../selection";
import type { Annotation } from "../annotate/model";
import type { PictureBody } from "../render/export_picture";
import {
  encodingFor,
  OverlayActions,
  recordsForExport,
  summary,
  type ActionContext,
  type CommandPorts,
  type PictureComposer,
} from "./export_actions";

describe("summary of a text", () => {
  it.each([
    ["three lines count", "Hello\nworld\nagain", "Hello (3줄)"],
    ["surrounding white space goes", "  Hello  ", "Hello"],
    ["blank lines are dropped", "\n \nHi\n\t\n", "Hi"],
    ["carriage returns break lines", "a\r\nb", "a (2줄)"],
    ["empty text", "", ""],
    ["white space only", "   \n  ", ""],
    ["exactly the limit", "x".repeat(40), "x".repeat(40)],
    ["one past the limit", "x".repeat(41), `${"x".repeat(40)}…`],
    ["long first line of two", `${"y".repeat(50)}\nz`, `${"y".repeat(40)}… (2줄)`],
    ["the limit counts UTF-16 units", "😀".repeat(21), `${"😀".repeat(20)}…`],
  ])("%s", (_, text, expected) => {
    expect(summary(text)).toBe(expected);
  });
});

interface Setup {
  phase?: Phase;
  box?: Rect | null;
  ready?: boolean;
  png?: () => Promise<PictureBody>;
}

const RECORDS: Annotation[] = [{ kind: "rect", id: 1, style: { color: "red", width: 4 }, a: { x: 0, y: 0 }, b: { x: 9, y: 9 } }];

function setup(s: Setup = {}) {
  const log: string[] = [];
  const png = new ArrayBuffer(4);
  const picture: PictureBody = { bytes: png, headers: {} };
  const ctx: ActionContext = {
    phase: () => s.phase ?? "editing",
    box: () => (s.box === undefined ? { x: 120, y: 48, w: 300, h: 200 } : s.box),
    sourcesReady: () => s.ready ?? true,
    finishPolyline: () => log.push("finishPolyline"),
    records: () => RECORDS,
    showMessage: vi.fn(),
  };
  const pictures = { compose: vi.fn(s.png ?? (async () => (log.push("composePicture"), picture))) };
  const ports = { invoke: vi.fn(async () => undefined), invokeBinary: vi.fn(async () => undefined as unknown) };
  const actions = new OverlayActions(ctx, ports as unknown as CommandPorts, pictures as PictureComposer);
  return { ctx, ports, pictures, actions, log, png };
}

describe("export actions", () => {
  it.each([
    ["copy_image", "rgba"],
    ["save_image", "png"],
    ["quick_save_image", "png"],
    ["pin_image", "png"],
    ["ocr_image", "png"],
    ["scan_qr", "png"],
  ] as const)("%s goes out as %s", (command, encoding) => {
    expect(encodingFor(command)).toBe(encoding);
  });

  it("finishes the polyline, composes, then sends the PNG with the box corner", async () => {
    const { pictures, ports, actions, log, png } = setup();
    ports.invokeBinary.mockImplementation(async () => void log.push("send"));
    await actions.exportImage("save_image");
    expect(log).toEqual(["finishPolyline", "composePicture", "send"]);
    expect(pictures.compose).toHaveBeenCalledWith({ x: 120, y: 48, w: 300, h: 200 }, RECORDS, "png");
    expect(ports.invokeBinary).toHaveBeenCalledWith("save_image", png, { "x-region": "120,48" });
  });

  it("sends one command for two quick calls and admits the next once it finishes", async () => {
    const { ports, actions } = setup();
    let finish = (): void => {};
    ports.invokeBinary.mockImplementationOnce(() => new Promise<void>((r) => (finish = r)));
    const first = actions.exportImage("copy_image");
    await actions.exportImage("copy_image");
    await actions.exportImage("pin_image");
    expect(ports.invokeBinary).toHaveBeenCalledTimes(1);
    expect(actions.exporting).toBe(true);
    finish();
    await first;
    await actions.exportImage("pin_image");
    expect(ports.invokeBinary).toHaveBeenCalledTimes(2);
  });

  it.each<[string, Setup]>([
    ["outside editing", { phase: "detect" }],
    ["without a box", { box: null }],
    ["before the sources are ready", { ready: false }],
  ])("does nothing %s", async (_, s) => {
    const { ports, actions, log } = setup(s);
    await actions.exportImage("copy_image");
    expect(ports.invokeBinary).not.toHaveBeenCalled();
    expect(log).toEqual([]);
  });

  it.each<[string, { command?: string; compose?: Error }, string]>([
    ["a command failure as received", { command: "디스크가 가득 찼습니다" }, "실패했습니다: 디스크가 가득 찼습니다"],
    ["a composition failure", { compose: new Error("캔버스를 만들지 못했습니다") }, "실패했습니다: Error: 캔버스를 만들지 못했습니다"],
  ])("reports %s and releases the guard", async (_, fault, message) => {
    const { ctx, ports, actions } = setup({
      png: async () => {
        if (fault.compose) throw fault.compose;
        return { bytes: new ArrayBuffer(1), headers: {} };
      },
    });
    ports.invokeBinary.mockRejectedValueOnce(fault.command);
    await actions.exportImage("copy_image");
    expect(ctx.showMessage).toHaveBeenCalledWith(message);
    expect(actions.exporting).toBe(false);
  });
});

describe("scroll capture and close", () => {
  it("sends the box without waiting on a pending export", async () => {
    const { ports, actions } = setup();
    ports.invokeBinary.mockImplementationOnce(() => new Promise(() => {}));
    void actions.exportImage("copy_image");
    await actions.scrollCapture();
    expect(ports.invoke).toHaveBeenCalledWith("start_scroll_capture", { x: 120, y: 48, w: 300, h: 200 });
  });

  it("does not start outside editing", async () => {
    const { ports, actions } = setup({ phase: "detect" });
    await actions.scrollCapture();
    expect(ports.invoke).not.toHaveBeenCalled();
  });

  it("shows a failed close", async () => {
    const { ctx, ports, actions } = setup();
    ports.invoke.mockRejectedValueOnce("연결이 끊겼습니다");
    await actions.close();
    expect(ports.invoke).toHaveBeenCalledWith("cancel_capture");
    expect(ctx.showMessage).toHaveBeenCalledWith("실패했습니다: 연결이 끊겼습니다");
  });
});

describe("text recognition", () => {
  it.each([
    ["copies the text", { text: "Hello\nworld", missing: [] }, "Hello\nworld", "글자 복사됨: Hello (2줄)"],
    [
      "names the missing languages",
      { text: "안녕", missing: ["kor", "jpn"] },
      "안녕",
      "글자 복사됨: 안녕 · 언어 데이터 없음: kor, jpn (설정 창에서 확인)",
    ],
    ["reports no text", { text: "", missing: [] }, null, "인식된 글자가 없습니다"],
    [
      "reports no text with the missing languages",
      { text: "", missing: ["kor"] },
      null,
      "인식된 글자가 없습니다 · 언어 데이터 없음: kor (설정 창에서 확인)",
    ],
  ])("%s", async (_, result, copied, message) => {
    const { ctx, ports, pictures, actions, png } = setup();
    ports.invokeBinary.mockResolvedValueOnce(result);
    await actions.recognizeText();
    expect(pictures.compose).toHaveBeenCalledWith(expect.anything(), [], "png");
    expect(ports.invokeBinary).toHaveBeenCalledWith("ocr_image", png);
    expect(ctx.showMessage).toHaveBeenNthCalledWith(1, "글자를 읽는 중입니다…");
    expect(ctx.showMessage).toHaveBeenLastCalledWith(message);
    if (copied === null) expect(ports.invoke).not.toHaveBeenCalled();
    else expect(ports.invoke).toHaveBeenCalledWith("copy_text", { text: copied });
  });
});

describe("QR action", () => {
  it.each([
    ["copies one code", ["https://a.test"], "https://a.test", "QR 복사됨: https://a.test"],
    ["joins several codes and counts them", ["one", "two"], "one\ntwo", "QR 복사됨: one (2줄) (QR 2개)"],
    ["reports none found", [], null, "QR 코드를 찾지 못했습니다"],
  ])("%s", async (_, texts, copied, message) => {
    const { ctx, ports, pictures, actions, png } = setup();
    ports.invokeBinary.mockResolvedValueOnce(texts);
    await actions.scanQr();
    expect(ports.invokeBinary).toHaveBeenCalledWith("scan_qr", png);
    expect(pictures.compose).toHaveBeenCalledWith(expect.anything(), [], "png");
    expect(ctx.showMessage).toHaveBeenLastCalledWith(message);
    if (copied === null) expect(ports.invoke).not.toHaveBeenCalled();
    else expect(ports.invoke).toHaveBeenCalledWith("copy_text", { text: copied });
  });

  it("shows a failed copy", async () => {
    const { ctx, ports, actions } = setup();
    ports.invokeBinary.mockResolvedValueOnce(["x"]);
    ports.invoke.mockRejectedValueOnce("클립보드를 열 수 없습니다");
    await actions.scanQr();
    expect(ctx.showMessage).toHaveBeenLastCalledWith("실패했습니다: 클립보드를 열 수 없습니다");
  });
});

describe("records a picture command sees", () => {
  it.each([
    ["copy_image", 1],
    ["save_image", 1],
    ["quick_save_image", 1],
    ["pin_image", 1],
    ["ocr_image", 0],
    ["scan_qr", 0],
  ] as const)("%s exports %d records", (command, count) => {
    const records: Annotation[] = [{ kind: "mosaic", id: 1, style: { color: "red", width: 4 }, points: [{ x: 0, y: 0 }, { x: 9, y: 9 }], fill: true }];
    expect(recordsForExport(command, records)).toHaveLength(count);
  });
});
