// Large answers and bodies through the shared buffers of a WebView2 host (window.chrome.webview).
// The host posts each large answer as a read-only buffer named by its call, ahead of the response
// that says so; for a large body the page asks for a buffer of that size, fills the one the host
// posts back, and then sends the command that names it.

/** What the pages use of window.chrome.webview. */
export interface WebViewBridge {
  postMessage(message: unknown): void;
  addEventListener(type: string, listener: (event: unknown) => void): void;
  releaseBuffer(buffer: ArrayBuffer): void;
}

export type DeliverRaw = (id: string, buffer: ArrayBuffer) => void;

/** How long a body waits for the host's buffer before it goes the slow way, in the fetch itself. */
export const BODY_BUFFER_WAIT_MS = 5000;

interface Note {
  veltrox?: unknown;
  id?: unknown;
}

function noteOf(value: unknown): { kind: string; id: string } | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { veltrox, id } = value as Note;
  return typeof veltrox === "string" && typeof id === "string" ? { kind: veltrox, id } : undefined;
}

/** The host's bridge, when the page runs in a WebView2 that offers shared buffers. */
export function webViewBridge(target: unknown): WebViewBridge | undefined {
  const webview = (target as { chrome?: { webview?: Partial<WebViewBridge> } } | undefined)?.chrome?.webview;
  if (!webview) return undefined;
  const { postMessage, addEventListener, releaseBuffer } = webview;
  if (typeof postMessage !== "function" || typeof addEventListener !== "function" || typeof releaseBuffer !== "function") {
    return undefined;
  }
  return webview as WebViewBridge;
}

interface PendingBody {
  body: ArrayBuffer;
  done: (stored: boolean) => void;
}

export class SharedBufferTransport {
  private readonly pending = new Map<string, PendingBody>();

  constructor(
    private readonly bridge: WebViewBridge,
    private readonly deliverRaw: DeliverRaw,
    private readonly waitMs: number = BODY_BUFFER_WAIT_MS,
  ) {
    bridge.addEventListener("sharedbufferreceived", (event) => this.onSharedBuffer(event));
    bridge.addEventListener("message", (event) => this.onMessage(event));
  }

  /** Hands `body` to the host ahead of the command that names it by `id`; false when it could not. */
  sendAhead(id: string, body: ArrayBuffer): Promise<boolean> {
    return new Promise((resolve) => {
      const timer = setTimeout(() => finish(false), this.waitMs);
      const finish = (stored: boolean) => {
        clearTimeout(timer);
        this.pending.delete(id);
        resolve(stored);
      };
      this.pending.set(id, { body, done: finish });
      try {
        this.bridge.postMessage({ veltrox: "body", id, size: body.byteLength });
      } catch {
        finish(false);
      }
    });
  }

  private onSharedBuffer(event: unknown): void {
    const { getBuffer, additionalData } = (event ?? {}) as { getBuffer?: () => ArrayBuffer; additionalData?: unknown };
    if (typeof getBuffer !== "function") return;
    const buffer = getBuffer.call(event);
    const note = noteOf(additionalData);
    try {
      if (note?.kind === "raw") {
        // One copy, so the shared mapping goes at once and the page may keep the bytes as long as it likes.
        this.deliverRaw(note.id, buffer.slice(0));
      } else if (note?.kind === "body") {
        const waiting = this.pending.get(note.id);
        if (waiting && waiting.body.byteLength === buffer.byteLength) {
          new Uint8Array(buffer).set(new Uint8Array(waiting.body));
          waiting.done(true);
        } else {
          waiting?.done(false);
        }
      }
    } finally {
      this.bridge.releaseBuffer(buffer);
    }
  }

  private onMessage(event: unknown): void {
    const note = noteOf((event as { data?: unknown } | undefined)?.data);
    const waiting = note ? this.pending.get(note.id) : undefined;
    if (!note || !waiting) return;
    // A body the host keeps as its refusal still counts as sent: the command then answers why.
    if (note.kind === "body-kept") waiting.done(true);
    else if (note.kind === "body-refused") waiting.done(false);
  }
}
