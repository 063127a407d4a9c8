import { afterEach, describe, expect, it, vi } from "vitest";
import {
  BAD_CAPTURE_SIZE,
  IpcClient,
  MISSING_SHM_DATA,
  SEND_AHEAD_FROM,
  SHARED_BUFFER_ANSWER_WAIT_MS,
  decodeRawCapture,
  installIpcGlobals,
  pickTransport,
  type IpcGlobals,
} from "./ipc";

interface Sent {
  url: string;
  init: RequestInit;
  headers: Headers;
}

function fakeCore(answer: (sent: Sent) => Response | Promise<Response>, sendAhead?: (id: string, body: ArrayBuffer) => Promise<boolean>) {
  const sent: Sent[] = [];
  const fetchFn = vi.fn(async (url: string, init: RequestInit) => {
    const entry = { url, init, headers: new Headers(init.headers) };
    sent.push(entry);
    return answer(entry);
  });
  return { client: new IpcClient(fetchFn, () => "", sendAhead), sent };
}

const json = (value: unknown) =>
  new Response(JSON.stringify(value), { headers: { "content-type": "application/json; charset=utf-8" } });

describe("IpcClient requests", () => {
  it("sends a JSON command as a POST with the protocol headers", async () => {
    const { client, sent } = fakeCore(() => json(null));
    await client.invoke("settings_get", { key: "hotkey", n: 2 });
    await client.invoke("ping");

    expect(sent[0].url).toBe("veltrox://app/ipc/settings_get");
    expect(sent[0].init.method).toBe("POST");
    expect(sent[0].headers.get("content-type")).toBe("application/json");
    expect(JSON.parse(sent[0].init.body as string)).toEqual({ key: "hotkey", n: 2 });
    expect(sent[1].init.body).toBe("{}");
  });

  it("gives every call a distinct id", async () => {
    const { client, sent } = fakeCore(() => json(null));
    await Promise.all([
      client.invoke("a"),
      client.invoke("a"),
      client.invokeBinary("b", new Uint8Array(1)),
      client.emit("capture:active", true),
    ]);
    const ids = sent.map((s) => s.headers.get("x-veltrox-call"));
    expect(ids.every((id) => typeof id === "string" && id.length > 0)).toBe(true);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it("ids differ between clients too", () => {
    const a = new IpcClient(vi.fn());
    const b = new IpcClient(vi.fn());
    expect(a.nextCallId()).not.toBe(b.nextCallId());
  });

  it("sends a subarray view as an exactly sized ArrayBuffer with the caller's headers", async () => {
    const { client, sent } = fakeCore(() => json(true));
    const backing = new Uint8Array([9, 9, 1, 2, 3, 9]);
    await client.invokeBinary("pin_image", backing.subarray(2, 5), { "x-region": "12,-4" });

    const body = sent[0].init.body;
    expect(body).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(body as ArrayBuffer)]).toEqual([1, 2, 3]);
    expect(sent[0].headers.get("content-type")).toBe("application/octet-stream");
    expect(sent[0].headers.get("x-region")).toBe("12,-4");
    expect(sent[0].url).toBe("veltrox://app/ipc/pin_image");
  });

  it.each([
    ["a large body the extension took", SEND_AHEAD_FROM, () => Promise.resolve(true), true],
    ["a large body the extension refused", SEND_AHEAD_FROM, () => Promise.resolve(false), false],
    ["a large body when the extension throws", SEND_AHEAD_FROM, () => Promise.reject(new Error("gone")), false],
    ["a body just under the size", SEND_AHEAD_FROM - 1, () => Promise.resolve(true), false],
  ])("sends %s ahead only when the extension holds it", async (_, size, outcome, ahead) => {
    const handed: [string, number][] = [];
    const { client, sent } = fakeCore(() => json(null), (id, body) => {
      handed.push([id, body.byteLength]);
      return outcome();
    });
    await client.invokeBinary("copy_image", new Uint8Array(size), { "x-region": "0,0" });

    const id = sent[0].headers.get("x-veltrox-call");
    expect(handed).toEqual(size >= SEND_AHEAD_FROM ? [[id, size]] : []);
    expect(sent[0].headers.get("x-veltrox-body")).toBe(ahead ? id : null);
    expect((sent[0].init.body as ArrayBuffer).byteLength).toBe(ahead ? 0 : size);
    expect(sent[0].headers.get("x-region")).toBe("0,0");
  });

  it("does not let caller headers replace the protocol headers", async () => {
    const { client, sent } = fakeCore(() => json(true));
    await client.invokeBinary("x", new ArrayBuffer(2), {
      "content-type": "text/plain",
      "x-veltrox-call": "forged",
      "x-veltrox-body": "forged",
    });
    expect(sent[0].headers.get("content-type")).toBe("application/octet-stream");
    expect(sent[0].headers.get("x-veltrox-call")).not.toBe("forged");
    expect(sent[0].headers.get("x-veltrox-body")).toBeNull();
  });

  it.each([[""], ["a/b"], ["a?b"], ["a b"], ["a#b"]])("refuses command name %j without sending", async (name) => {
    const { client, sent } = fakeCore(() => json(null));
    await expect(client.invoke(name)).rejects.toEqual(expect.stringContaining("명령 이름"));
    expect(sent).toHaveLength(0);
  });

  it("rejects with a string when the arguments cannot be serialised", async () => {
    const { client, sent } = fakeCore(() => json(null));
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(client.invoke("x", cyclic)).rejects.toEqual(expect.any(String));
    expect(sent).toHaveLength(0);
  });

  it("rejects a Blob body instead of sending it", async () => {
    const { client, sent } = fakeCore(() => json(null));
    const blob = new Blob([new Uint8Array(3)]) as unknown as ArrayBuffer;
    await expect(client.invokeBinary("x", blob)).rejects.toEqual(expect.any(String));
    expect(sent).toHaveLength(0);
  });
});

describe("IpcClient answers", () => {
  it("resolves a JSON answer with the parsed value", async () => {
    const { client } = fakeCore(() => json({ ok: 1, list: ["가"] }));
    await expect(client.invoke("x")).resolves.toEqual({ ok: 1, list: ["가"] });
  });

  it("resolves an octet-stream answer with its bytes", async () => {
    const { client } = fakeCore(
      () => new Response(new Uint8Array([4, 5, 6]), { headers: { "content-type": "application/octet-stream" } }),
    );
    const out = await client.invoke<ArrayBuffer>("x");
    expect(out).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(out)]).toEqual([4, 5, 6]);
  });

  it.each([
    [400, "단축키가 이미 쓰이고 있습니다"],
    [500, "  spaced text\n"],
    [403, "{\"not\":\"parsed\"}"],
  ])("rejects a %i answer with exactly its text", async (status, text) => {
    const { client } = fakeCore(
      () => new Response(text, { status, headers: { "content-type": "application/json" } }),
    );
    await expect(client.invoke("x")).rejects.toBe(text);
  });

  it("rejects a failed fetch with a string", async () => {
    const client = new IpcClient(async () => {
      throw new TypeError("connection refused");
    });
    await expect(client.invoke("x")).rejects.toEqual(expect.stringContaining("connection refused"));
  });

  it("rejects malformed JSON with a string", async () => {
    const { client } = fakeCore(() => new Response("{", { headers: { "content-type": "application/json" } }));
    await expect(client.invoke("x")).rejects.toEqual(expect.any(String));
  });

  it("takes a shared-memory answer from the store and forgets it", async () => {
    const bytes = new Uint8Array([7, 8]).buffer;
    let id = "";
    const { client } = fakeCore(({ headers }) => {
      id = headers.get("x-veltrox-call")!;
      client.deliverRaw(id, bytes);
      client.deliverRaw("someone-else", new ArrayBuffer(1));
      return new Response(null, { headers: { "x-veltrox-shm": id } });
    });

    await expect(client.invoke("capture")).resolves.toBe(bytes);
    const store = (client as unknown as { raw: Map<string, ArrayBuffer> }).raw;
    expect(store.has(id)).toBe(false);
    expect(store.has("someone-else")).toBe(true);
  });

  it("never hands over a buffer stored under another call's id", async () => {
    const { client } = fakeCore(() => new Response(null, { headers: { "x-veltrox-shm": "stray" } }));
    client.deliverRaw("stray", new ArrayBuffer(4));
    await expect(client.invoke("capture")).rejects.toBe(MISSING_SHM_DATA);
  });

  it("rejects a shared-memory answer when nothing was stored", async () => {
    const { client } = fakeCore(
      ({ headers }) => new Response(null, { headers: { "x-veltrox-shm": headers.get("x-veltrox-call")! } }),
    );
    await expect(client.invoke("capture")).rejects.toBe(MISSING_SHM_DATA);
  });

  it("shared-memory data is dropped when the call itself fails", async () => {
    let id = "";
    const { client } = fakeCore(({ headers }) => {
      id = headers.get("x-veltrox-call")!;
      client.deliverRaw(id, new ArrayBuffer(1));
      return new Response("거부", { status: 500 });
    });
    await expect(client.invoke("capture")).rejects.toBe("거부");
    expect((client as unknown as { raw: Map<string, ArrayBuffer> }).raw.has(id)).toBe(false);
  });
});

describe("IpcClient events", () => {
  it("calls every listener, even after one throws", () => {
    const client = new IpcClient(vi.fn());
    const seen: unknown[] = [];
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    client.listen("capture:active", () => {
      throw new Error("boom");
    });
    client.listen("capture:active", (p) => seen.push(["second", p]));
    client.listen("other", (p) => seen.push(["other", p]));

    client.deliverEvent("capture:active", { on: true });
    expect(seen).toEqual([["second", { on: true }]]);
    expect(quiet).toHaveBeenCalled();
    quiet.mockRestore();
  });

  it("unlisten removes only that registration", () => {
    const client = new IpcClient(vi.fn());
    const handler = vi.fn();
    const stopFirst = client.listen("e", handler);
    client.listen("e", handler);

    stopFirst();
    stopFirst();
    client.deliverEvent("e", 1);
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("a listener may unlisten another during delivery without skipping it this round", () => {
    const client = new IpcClient(vi.fn());
    const second = vi.fn();
    let stopSecond = () => {};
    client.listen("e", () => stopSecond());
    stopSecond = client.listen("e", second);

    client.deliverEvent("e", 1);
    client.deliverEvent("e", 2);
    expect(second.mock.calls).toEqual([[1]]);
  });

  it("emit posts the JSON payload to the event URL", async () => {
    const { client, sent } = fakeCore(() => new Response(null, { status: 204 }));
    await expect(client.emit("capture:active", { on: false })).resolves.toBeUndefined();
    await client.emit("capture:active");

    expect(sent[0].url).toBe("veltrox://app/event/capture:active");
    expect(sent[0].init.method).toBe("POST");
    expect(sent[0].headers.get("content-type")).toBe("application/json");
    expect(sent[0].init.body).toBe('{"on":false}');
    expect(sent[1].init.body).toBe("null");
  });

  it("emit rejects with the refusal text", async () => {
    const { client } = fakeCore(() => new Response("허용되지 않은 이벤트입니다", { status: 403 }));
    await expect(client.emit("secret", 1)).rejects.toBe("허용되지 않은 이벤트입니다");
  });
});

describe("installIpcGlobals", () => {
  it("routes the core's and extension's calls into the client and exposes the API", async () => {
    const target: IpcGlobals = { __veltroxLabel: "pin-2" };
    const client = new IpcClient(async (_url, init) => {
      const id = new Headers(init.headers).get("x-veltrox-call")!;
      target.__veltroxRaw!(id, new Uint8Array([1]).buffer);
      return new Response(null, { headers: { "x-veltrox-shm": id } });
    }, () => target.__veltroxLabel as string);
    installIpcGlobals(target, client);

    const got = vi.fn();
    const stop = target.__veltrox!.listen("capture:active", got);
    target.__veltroxEvent!("capture:active", true);
    stop();
    target.__veltroxEvent!("capture:active", false);
    expect(got.mock.calls).toEqual([[true]]);

    const buf = await target.__veltrox!.invoke<ArrayBuffer>("capture");
    expect([...new Uint8Array(buf)]).toEqual([1]);
    expect(target.__veltrox!.windowLabel()).toBe("pin-2");
  });
});

function captureBuffer(width: number, height: number, pixelBytes: number): ArrayBuffer {
  const buf = new ArrayBuffer(8 + pixelBytes);
  const view = new DataView(buf);
  view.setUint32(0, width, true);
  view.setUint32(4, height, true);
  new Uint8Array(buf, 8).forEach((_, i, a) => (a[i] = i & 0xff));
  return buf;
}

describe("the host's transport", () => {
  // A WebView2 host in miniature: it answers a body request with a buffer and a large answer with
  // a shared buffer that trails the response.
  function webView2Host() {
    const listeners = new Map<string, ((event: unknown) => void)[]>();
    const fire = (type: string, event: unknown) => listeners.get(type)?.forEach((l) => l(event));
    const buffers = new Map<string, ArrayBuffer>();
    const webview = {
      postMessage: (message: { id: string; size: number }) => {
        const buffer = new ArrayBuffer(message.size);
        buffers.set(message.id, buffer);
        fire("sharedbufferreceived", { getBuffer: () => buffer, additionalData: { veltrox: "body", id: message.id } });
      },
      addEventListener: (type: string, listener: (event: unknown) => void) =>
        listeners.set(type, [...(listeners.get(type) ?? []), listener]),
      releaseBuffer: vi.fn(),
    };
    const postAnswer = (id: string, bytes: Uint8Array) =>
      fire("sharedbufferreceived", { getBuffer: () => bytes.buffer, additionalData: { veltrox: "raw", id } });
    return { globals: { chrome: { webview } } as IpcGlobals, buffers, postAnswer };
  }

  afterEach(() => vi.useRealTimers());

  it("on WebView2 sends a large body ahead in the host's buffer and takes an answer that trails its response", async () => {
    const host = webView2Host();
    let client: IpcClient | undefined;
    const transport = pickTransport(host.globals, (id, buffer) => client!.deliverRaw(id, buffer));
    expect(transport.rawWaitMs).toBe(SHARED_BUFFER_ANSWER_WAIT_MS);
    const sent: Sent[] = [];
    client = new IpcClient(
      async (url, init) => {
        const headers = new Headers(init.headers);
        sent.push({ url, init, headers });
        const id = headers.get("x-veltrox-call")!;
        setTimeout(() => host.postAnswer(id, new Uint8Array([5, 6])), 0);
        return new Response(null, { headers: { "x-veltrox-shm": id } });
      },
      () => "",
      transport.sendAhead,
      transport.rawWaitMs,
    );
    const body = new Uint8Array(SEND_AHEAD_FROM).fill(3);
    const answer = await client.invokeBinary<ArrayBuffer>("pin_image", body);

    expect([...new Uint8Array(answer)]).toEqual([5, 6]);
    const id = sent[0].headers.get("x-veltrox-body")!;
    expect(id).toBe(sent[0].headers.get("x-veltrox-call"));
    expect((sent[0].init.body as ArrayBuffer).byteLength).toBe(0);
    expect(new Uint8Array(host.buffers.get(id)!)).toEqual(body);
  });

  it("gives up on an answer that never comes after the wait", async () => {
    vi.useFakeTimers();
    const client = new IpcClient(
      async (_url, init) => new Response(null, { headers: { "x-veltrox-shm": new Headers(init.headers).get("x-veltrox-call")! } }),
      () => "",
      undefined,
      50,
    );
    const answer = client.invoke("get_capture");
    const checked = expect(answer).rejects.toBe(MISSING_SHM_DATA);
    await vi.advanceTimersByTimeAsync(50);
    await checked;
  });

  it("without WebView2 keeps the web-process extension's way", async () => {
    const stage = vi.fn((_id: string, _body: ArrayBuffer, done: (stored: boolean) => void) => done(true));
    const transport = pickTransport({ __veltroxStageBody: stage }, vi.fn());
    expect(transport.rawWaitMs).toBe(0);
    await expect(transport.sendAhead("1-a", new ArrayBuffer(3))).resolves.toBe(true);
    expect(stage).toHaveBeenCalledWith("1-a", expect.any(ArrayBuffer), expect.any(Function));
    await expect(pickTransport({}, vi.fn()).sendAhead("1-b", new ArrayBuffer(3))).resolves.toBe(false);
  });
});

describe("decodeRawCapture", () => {
  it.each([
    [2, 3],
    [1, 1],
    [0, 5],
    [300, 1],
  ])("decodes %i×%i", (w, h) => {
    const out = decodeRawCapture(captureBuffer(w, h, w * h * 4));
    expect(out.width).toBe(w);
    expect(out.height).toBe(h);
    expect(out.rgba).toBeInstanceOf(Uint8ClampedArray);
    expect(out.rgba.length).toBe(w * h * 4);
    const last = w * h * 4 - 1;
    if (last >= 0) expect(out.rgba[last]).toBe(last & 0xff);
  });

  it("reads the header as little-endian", () => {
    const buf = new Uint8Array([0x02, 0x01, 0, 0, 1, 0, 0, 0, ...new Array(0x102 * 4).fill(0)]).buffer;
    expect(decodeRawCapture(buf)).toMatchObject({ width: 258, height: 1 });
  });

  it.each([
    ["empty", new ArrayBuffer(0)],
    ["shorter than the header", new ArrayBuffer(7)],
    ["header only for a 1×1 image", captureBuffer(1, 1, 0)],
    ["one byte short", captureBuffer(2, 2, 15)],
    ["one byte too many", captureBuffer(2, 2, 17)],
    ["absurd size", captureBuffer(0xffffffff, 0xffffffff, 4)],
  ])("refuses %s", (_name, buf) => {
    expect(() => decodeRawCapture(buf)).toThrow(BAD_CAPTURE_SIZE);
  });
});
