// Commands and events between the pages and the C++ core.
// The transport is custom-scheme fetches; large binary answers may arrive
// out of band (through __veltroxRaw from the web-process extension, or as a
// WebView2 shared buffer), and large binary bodies go ahead of their fetch the
// same way. Which way is the host's: pickTransport looks at what it offers.

import { SharedBufferTransport, webViewBridge } from "./webview_transport";

export type FetchLike = (url: string, init: RequestInit) => Promise<Response>;
/** Hands a body to the core ahead of the command that names it by `id`; false when it could not. */
export type SendAhead = (id: string, body: ArrayBuffer) => Promise<boolean>;
export type EventHandler = (payload: unknown) => void;

/** Failures are plain strings so pages can show them as they are. */
export type IpcError = string;

const IPC_BASE = "veltrox://app/ipc/";
const EVENT_BASE = "veltrox://app/event/";
const FOCUS_SELF_URL = "veltrox://app/service/focus";
const OPACITY_URL = "veltrox://app/service/opacity";
export const MISSING_SHM_DATA = "응답 데이터를 받지 못했습니다";
export const BAD_CAPTURE_SIZE = "화면 데이터 크기가 맞지 않습니다";

/** Bodies from this size go ahead of their command: a fetch body crawls to the core in small chunks. */
export const SEND_AHEAD_FROM = 256 * 1024;
/** How long an answer the response says went out of band may still be on its way (shared buffers only). */
export const SHARED_BUFFER_ANSWER_WAIT_MS = 2000;

// Names become one URL path segment; anything that would change the path is refused.
const NAME_PATTERN = /^[^\s/?#%\\]+$/;

/** A failure as the text shown for it. */
export function toMessage(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message || err.name;
  return String(err);
}

// A Blob body or a view over a larger buffer breaks the engine's body
// handling, so binary bodies always go out as an exactly sized ArrayBuffer.
export function exactBuffer(body: ArrayBuffer | Uint8Array): ArrayBuffer {
  if (body instanceof ArrayBuffer) return body;
  const out = new ArrayBuffer(body.byteLength);
  new Uint8Array(out).set(body);
  return out;
}

export class IpcClient {
  private seq = 0;
  private readonly raw = new Map<string, ArrayBuffer>();
  private readonly rawWaiters = new Map<string, (buffer: ArrayBuffer) => void>();
  private readonly listeners = new Map<string, Set<{ handler: EventHandler }>>();

  constructor(
    private readonly fetchFn: FetchLike,
    private readonly readLabel: () => string = () => "",
    private readonly sendAhead: SendAhead = () => Promise.resolve(false),
    // 0 where out-of-band answers always arrive before their response (the web-process extension).
    private readonly rawWaitMs: number = 0,
  ) {}

  nextCallId(): string {
    this.seq += 1;
    const salt = Math.floor(Math.random() * 0x100000000).toString(36);
    return `${this.seq.toString(36)}-${salt}`;
  }

  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
    let body: string;
    try {
      body = JSON.stringify(args ?? {});
    } catch (err) {
      return Promise.reject(`명령 인자를 보낼 수 없습니다: ${toMessage(err)}`);
    }
    return this.call<T>(name, "application/json", body, {});
  }

  invokeBinary<T = unknown>(
    name: string,
    body: ArrayBuffer | Uint8Array,
    headers: Record<string, string> = {},
  ): Promise<T> {
    if (!(body instanceof ArrayBuffer) && !(body instanceof Uint8Array)) {
      return Promise.reject("바이너리 명령에는 ArrayBuffer나 Uint8Array가 필요합니다");
    }
    return this.call<T>(name, "application/octet-stream", exactBuffer(body), headers);
  }

  listen(name: string, handler: EventHandler): () => void {
    // Each registration is its own entry, so listening twice with one
    // function needs two unlistens, and unlisten is idempotent.
    const entry = { handler };
    let set = this.listeners.get(name);
    if (!set) {
      set = new Set();
      this.listeners.set(name, set);
    }
    set.add(entry);
    return () => {
      const current = this.listeners.get(name);
      if (!current) return;
      current.delete(entry);
      if (current.size === 0) this.listeners.delete(name);
    };
  }

  /** Asks the window host to give this page's window the keyboard focus. */
  async focusSelf(): Promise<void> {
    const response = await this.send(FOCUS_SELF_URL, {
      "content-type": "application/json",
      "x-veltrox-call": this.nextCallId(),
    }, "null");
    if (!response.ok) throw await failureText(response);
  }

  /** Asks the window host to show this page's window at an opacity from 0 to 1 (where a compositor runs). */
  async setWindowOpacity(opacity: number): Promise<void> {
    const response = await this.send(OPACITY_URL, {
      "content-type": "application/json",
      "x-veltrox-call": this.nextCallId(),
    }, JSON.stringify({ opacity }));
    if (!response.ok) throw await failureText(response);
  }

  async emit(name: string, payload?: unknown): Promise<void> {
    if (!NAME_PATTERN.test(name)) throw `잘못된 이벤트 이름입니다: "${name}"`;
    let body: string;
    try {
      body = JSON.stringify(payload ?? null);
    } catch (err) {
      throw `이벤트 내용을 보낼 수 없습니다: ${toMessage(err)}`;
    }
    const response = await this.send(EVENT_BASE + name, {
      "content-type": "application/json",
      "x-veltrox-call": this.nextCallId(),
    }, body);
    if (!response.ok) throw await failureText(response);
  }

  /** Called by the core (through window.__veltroxEvent) for every broadcast event. */
  deliverEvent(name: string, payload: unknown): void {
    const set = this.listeners.get(name);
    if (!set) return;
    // Snapshot so handlers may unlisten or listen while being called.
    for (const entry of [...set]) {
      try {
        entry.handler(payload);
      } catch (err) {
        console.error(`"${name}" 이벤트 처리 중 오류:`, err);
      }
    }
  }

  /** Called by the web-process extension (through window.__veltroxRaw). */
  deliverRaw(id: string, buffer: ArrayBuffer): void {
    if (typeof id !== "string" || !(buffer instanceof ArrayBuffer)) {
      console.error("공유 메모리 응답의 형식이 잘못되었습니다");
      return;
    }
    this.raw.set(id, buffer);
    this.rawWaiters.get(id)?.(buffer);
  }

  windowLabel(): string {
    return this.readLabel();
  }

  private async call<T>(
    name: string,
    contentType: string,
    body: string | ArrayBuffer,
    extra: Record<string, string>,
  ): Promise<T> {
    if (typeof name !== "string" || !NAME_PATTERN.test(name)) {
      throw `잘못된 명령 이름입니다: "${String(name)}"`;
    }
    const id = this.nextCallId();
    try {
      const ahead = body instanceof ArrayBuffer && body.byteLength >= SEND_AHEAD_FROM && (await this.trySendAhead(id, body));
      // Caller headers first so they can never replace the protocol ones; only the client names a body sent ahead.
      const { "x-veltrox-body": _named, ...callerHeaders } = extra;
      const response = await this.send(IPC_BASE + name, {
        ...callerHeaders,
        "content-type": contentType,
        "x-veltrox-call": id,
        ...(ahead ? { "x-veltrox-body": id } : {}),
      }, ahead ? new ArrayBuffer(0) : body);
      if (!response.ok) throw await failureText(response);
      if (response.headers.has("x-veltrox-shm")) {
        const buffer = this.raw.get(id) ?? (await this.awaitRaw(id));
        if (!buffer) throw MISSING_SHM_DATA;
        return buffer as T;
      }
      return (await readAnswer(response)) as T;
    } finally {
      // Also drops bytes the extension delivered for a call that then failed.
      this.raw.delete(id);
    }
  }

  private awaitRaw(id: string): Promise<ArrayBuffer | undefined> {
    if (this.rawWaitMs <= 0) return Promise.resolve(undefined);
    return new Promise((resolve) => {
      const timer = setTimeout(() => done(undefined), this.rawWaitMs);
      const done = (buffer: ArrayBuffer | undefined) => {
        clearTimeout(timer);
        this.rawWaiters.delete(id);
        resolve(buffer);
      };
      this.rawWaiters.set(id, done);
    });
  }

  private async trySendAhead(id: string, body: ArrayBuffer): Promise<boolean> {
    try {
      return (await this.sendAhead(id, body)) === true;
    } catch {
      // The fetch body still gets there, only slower.
      return false;
    }
  }

  private async send(url: string, headers: Record<string, string>, body: string | ArrayBuffer): Promise<Response> {
    try {
      return await this.fetchFn(url, { method: "POST", headers, body });
    } catch (err) {
      throw `코어와 통신하지 못했습니다: ${toMessage(err)}`;
    }
  }
}

async function failureText(response: Response): Promise<string> {
  try {
    const text = await response.text();
    return text || `요청이 실패했습니다 (HTTP ${response.status})`;
  } catch (err) {
    return `요청이 실패했습니다 (HTTP ${response.status}): ${toMessage(err)}`;
  }
}

async function readAnswer(response: Response): Promise<unknown> {
  const type = (response.headers.get("content-type") ?? "").toLowerCase();
  try {
    if (type.startsWith("application/json")) return await response.json();
    if (type.startsWith("application/octet-stream")) return await response.arrayBuffer();
    const text = await response.text();
    return text === "" ? undefined : text;
  } catch (err) {
    throw `응답을 읽지 못했습니다: ${toMessage(err)}`;
  }
}

export interface RawCapture {
  width: number;
  height: number;
  rgba: Uint8ClampedArray;
}

/** Layout: width u32 LE, height u32 LE, then width*height RGBA pixels. */
export function decodeRawCapture(buf: ArrayBuffer): RawCapture {
  if (!(buf instanceof ArrayBuffer) || buf.byteLength < 8) throw new Error(BAD_CAPTURE_SIZE);
  const head = new DataView(buf, 0, 8);
  const width = head.getUint32(0, true);
  const height = head.getUint32(4, true);
  if (buf.byteLength !== 8 + width * height * 4) throw new Error(BAD_CAPTURE_SIZE);
  return { width, height, rgba: new Uint8ClampedArray(buf, 8) };
}

export interface VeltroxApi {
  invoke: IpcClient["invoke"];
  invokeBinary: IpcClient["invokeBinary"];
  listen: IpcClient["listen"];
  emit: IpcClient["emit"];
  focusSelf: IpcClient["focusSelf"];
  setWindowOpacity: IpcClient["setWindowOpacity"];
  windowLabel: IpcClient["windowLabel"];
}

export interface IpcGlobals {
  __veltroxLabel?: unknown;
  __veltroxEvent?: (name: string, payload: unknown) => void;
  __veltroxRaw?: (id: string, buffer: ArrayBuffer) => void;
  /** Set by the web-process extension. */
  __veltroxStageBody?: (id: string, body: ArrayBuffer, done: (stored: boolean) => void) => void;
  /** Set by a WebView2 host. */
  chrome?: { webview?: unknown };
  __veltrox?: VeltroxApi;
}

declare global {
  interface Window extends IpcGlobals {}
}

export function apiOf(client: IpcClient): VeltroxApi {
  return {
    invoke: client.invoke.bind(client),
    invokeBinary: client.invokeBinary.bind(client),
    listen: client.listen.bind(client),
    emit: client.emit.bind(client),
    focusSelf: client.focusSelf.bind(client),
    setWindowOpacity: client.setWindowOpacity.bind(client),
    windowLabel: client.windowLabel.bind(client),
  };
}

/** The only place the page's globals are wired to a client. */
export function installIpcGlobals(target: IpcGlobals, ipc: IpcClient = client): void {
  target.__veltroxEvent = (name, payload) => ipc.deliverEvent(name, payload);
  target.__veltroxRaw = (id, buffer) => ipc.deliverRaw(id, buffer);
  target.__veltrox = apiOf(ipc);
}

function pageLabel(): string {
  const label = typeof window === "undefined" ? undefined : window.__veltroxLabel;
  return typeof label === "string" ? label : "";
}

function sendAheadThroughExtension(target: IpcGlobals, id: string, body: ArrayBuffer): Promise<boolean> {
  const stage = target.__veltroxStageBody;
  if (typeof stage !== "function") return Promise.resolve(false);
  return new Promise((resolve) => stage(id, body, (stored) => resolve(stored === true)));
}

export interface Transport {
  sendAhead: SendAhead;
  /** How long an out-of-band answer may trail its response. */
  rawWaitMs: number;
}

/** The way large answers and bodies travel, as the host offers: WebView2's shared buffers, else the extension. */
export function pickTransport(target: IpcGlobals, deliverRaw: (id: string, buffer: ArrayBuffer) => void): Transport {
  const bridge = webViewBridge(target);
  if (bridge) {
    const shared = new SharedBufferTransport(bridge, deliverRaw);
    return { sendAhead: (id, body) => shared.sendAhead(id, body), rawWaitMs: SHARED_BUFFER_ANSWER_WAIT_MS };
  }
  return { sendAhead: (id, body) => sendAheadThroughExtension(target, id, body), rawWaitMs: 0 };
}

const globals: IpcGlobals = typeof window === "undefined" ? {} : window;
const transport = pickTransport(globals, (id, buffer) => client.deliverRaw(id, buffer));
// fetch is looked up per call so importing this module needs no browser.
const client = new IpcClient((url, init) => fetch(url, init), pageLabel, transport.sendAhead, transport.rawWaitMs);
const api = apiOf(client);

export const invoke = api.invoke;
export const invokeBinary = api.invokeBinary;
export const listen = api.listen;
export const emit = api.emit;
export const focusSelf = api.focusSelf;
export const setWindowOpacity = api.setWindowOpacity;
export const windowLabel = api.windowLabel;
