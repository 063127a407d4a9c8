import { afterEach, describe, expect, it, vi } from "vitest";
import { SharedBufferTransport, webViewBridge, type WebViewBridge } from "./webview_transport";

// A stand-in for window.chrome.webview: what the page posts, and the host's buffers and messages.
function fakeBridge() {
  const listeners = new Map<string, ((event: unknown) => void)[]>();
  const posted: unknown[] = [];
  const released: ArrayBuffer[] = [];
  const bridge: WebViewBridge = {
    postMessage: (message) => posted.push(message),
    addEventListener: (type, listener) => listeners.set(type, [...(listeners.get(type) ?? []), listener]),
    releaseBuffer: (buffer) => released.push(buffer),
  };
  const fire = (type: string, event: unknown) => listeners.get(type)?.forEach((l) => l(event));
  const postBuffer = (buffer: ArrayBuffer, additionalData: unknown) =>
    fire("sharedbufferreceived", { getBuffer: () => buffer, additionalData });
  const postMessage = (data: unknown) => fire("message", { data });
  return { bridge, posted, released, postBuffer, postMessage };
}

afterEach(() => vi.useRealTimers());

describe("SharedBufferTransport answers", () => {
  it("hands a raw answer over as its own copy and releases the shared buffer", () => {
    const host = fakeBridge();
    const delivered: [string, ArrayBuffer][] = [];
    new SharedBufferTransport(host.bridge, (id, buffer) => delivered.push([id, buffer]));
    const shared = new Uint8Array([1, 2, 3]).buffer;
    host.postBuffer(shared, { veltrox: "raw", id: "7-x" });

    expect(delivered).toHaveLength(1);
    expect(delivered[0][0]).toBe("7-x");
    expect(delivered[0][1]).not.toBe(shared);
    expect([...new Uint8Array(delivered[0][1])]).toEqual([1, 2, 3]);
    expect(host.released).toEqual([shared]);
  });

  it.each([
    ["no note", undefined],
    ["another app's note", { kind: "raw" }],
    ["a body nobody waits for", { veltrox: "body", id: "none" }],
  ])("releases a buffer with %s and delivers nothing", (_, note) => {
    const host = fakeBridge();
    const deliver = vi.fn();
    new SharedBufferTransport(host.bridge, deliver);
    const shared = new ArrayBuffer(4);
    host.postBuffer(shared, note);
    expect(deliver).not.toHaveBeenCalled();
    expect(host.released).toEqual([shared]);
  });
});

describe("SharedBufferTransport bodies", () => {
  it("asks for a buffer of the body's size and fills the one the host posts", async () => {
    const host = fakeBridge();
    const transport = new SharedBufferTransport(host.bridge, vi.fn());
    const sent = transport.sendAhead("3-a", new Uint8Array([9, 8, 7, 6]).buffer);
    expect(host.posted).toEqual([{ veltrox: "body", id: "3-a", size: 4 }]);

    const shared = new ArrayBuffer(4);
    host.postBuffer(shared, { veltrox: "body", id: "3-a" });
    await expect(sent).resolves.toBe(true);
    expect([...new Uint8Array(shared)]).toEqual([9, 8, 7, 6]);
    expect(host.released).toEqual([shared]);
  });

  it("leaves a buffer of the wrong size unfilled and sends the body the slow way", async () => {
    const host = fakeBridge();
    const transport = new SharedBufferTransport(host.bridge, vi.fn());
    const sent = transport.sendAhead("3-b", new ArrayBuffer(8));
    const shared = new ArrayBuffer(4);
    host.postBuffer(shared, { veltrox: "body", id: "3-b" });
    await expect(sent).resolves.toBe(false);
    expect(host.released).toEqual([shared]);
  });

  it.each([
    ["kept as the host's refusal counts as sent", "body-kept", true],
    ["refused goes the slow way", "body-refused", false],
  ])("a body %s", async (_, kind, stored) => {
    const host = fakeBridge();
    const transport = new SharedBufferTransport(host.bridge, vi.fn());
    const sent = transport.sendAhead("4-c", new ArrayBuffer(2));
    host.postMessage({ veltrox: kind, id: "someone-else" });
    host.postMessage({ veltrox: kind, id: "4-c" });
    await expect(sent).resolves.toBe(stored);
  });

  it("gives up on a host that never answers", async () => {
    vi.useFakeTimers();
    const host = fakeBridge();
    const transport = new SharedBufferTransport(host.bridge, vi.fn(), 100);
    const sent = transport.sendAhead("5-d", new ArrayBuffer(2));
    vi.advanceTimersByTime(100);
    await expect(sent).resolves.toBe(false);
    // A buffer that comes after all is still let go of.
    const late = new ArrayBuffer(2);
    host.postBuffer(late, { veltrox: "body", id: "5-d" });
    expect(host.released).toEqual([late]);
  });
});

describe("webViewBridge", () => {
  it("is the host's object only when it offers every call the pages use", () => {
    const { bridge } = fakeBridge();
    expect(webViewBridge({ chrome: { webview: bridge } })).toBe(bridge);
    expect(webViewBridge({ chrome: { webview: { ...bridge, releaseBuffer: undefined } } })).toBeUndefined();
    expect(webViewBridge({ chrome: {} })).toBeUndefined();
    expect(webViewBridge({})).toBeUndefined();
    expect(webViewBridge(undefined)).toBeUndefined();
  });
});
