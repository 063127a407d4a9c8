"""Page <-> core IPC timings on the real test build of the app.

Run: scripts/with-display.sh python3 bench/ipc_bench.py [repetitions]
Times are taken in the page with performance.now(); prints medians, p90 and
the shared-memory / plain ratio for capture-sized answers. Always exits 0.
"""

from __future__ import annotations

import json
import statistics
import sys

from bench_app import run_bench
from stats import p90

WARMUP = 3
SIZES = {"1080p capture (8 MB)": 1920 * 1080 * 4 + 8, "4K capture (33 MB)": 3840 * 2160 * 4 + 8}


def timed(app, call: str, reps: int) -> list[float]:
    """Milliseconds per awaited call, measured in the page after WARMUP untimed calls."""
    return app.eval(f"""
        const api = window.__veltrox;
        const once = async () => {{ const out = await {call}; return out; }};
        for (let i = 0; i < {WARMUP}; i++) await once();
        const times = [];
        for (let i = 0; i < {reps}; i++) {{
            const t0 = performance.now();
            const out = await once();
            times.push(performance.now() - t0);
            if (out === undefined) throw new Error("no answer");
        }}
        return times;
    """, timeout=600)


def measure(app, reps: int):
    rows = []
    echo = 'api.invoke("test_echo", { text: "ping", n: 1, u: 2, flag: true })'
    rows.append(("test_echo round trip", timed(app, echo, reps)))
    medians = {}
    for name, size in SIZES.items():
        for plain in (False, True):
            way = "plain scheme" if plain else "shared memory"
            call = f'api.invoke("test_raw_answer", {{ size: {size}, plain: {json.dumps(plain)} }})'
            times = timed(app, call, reps)
            rows.append((f"{name}, {way}", times))
            medians[(name, plain)] = statistics.median(times)

    print(f"veltrox IPC, {reps} repetitions after {WARMUP} warm-up calls, times in ms (in-page)")
    print(f"{'case':<44}{'median':>10}{'p90':>10}")
    for label, times in rows:
        print(f"{label:<44}{statistics.median(times):>10.2f}{p90(times):>10.2f}")
    print()
    for name in SIZES:
        shared, plain = medians[(name, False)], medians[(name, True)]
        print(f"{name}: shared/plain = {shared / plain:.3f} (plain is {plain / shared:.1f}x the shared time)")
    name = "4K capture (33 MB)"
    shared, plain = medians[(name, False)], medians[(name, True)]
    verdict = "meets" if shared < plain / 5 else "does NOT meet"
    print(f"{name}: {verdict} 'shared < plain / 5' ({shared:.2f} ms vs {plain / 5:.2f} ms)")


def main() -> int:
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    return run_bench("ipc", lambda app, _folder: measure(app, reps))


if __name__ == "__main__":
    sys.exit(main())
