"""Page <-> core IPC timings on the real test build of the app.

Run: scripts/with-display.sh python3 bench/ipc_bench.py [repetitions]
Times are taken in the page with performance.now(); prints medians, p90 and
the shared-memory / plain ratio for capture-sized answers. Always exits 0.
"""

from __future__ import annotations

import json
import shutil
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from stats import p90  # noqa: E402

from harness import make_env, page_eval, start_app, stop_app, temp_root  # noqa: E402

WARMUP = 3
SIZES = {"1080p capture (8 MB)": 1920 * 1080 * 4 + 8, "4K capture (33 MB)": 3840 * 2160 * 4 + 8}


def timed(env, call: str, reps: int) -> list[float]:
    """Milliseconds per awaited call, measured in the page after WARMUP untimed calls."""
    return page_eval(env, "main", f"""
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



def main() -> int:
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    root = temp_root("veltrox-bench-")
    app = None
    try:
        env = make_env(root)
        app = start_app(env, root / "app.stderr")
        rows = []
        echo = 'api.invoke("test_echo", { text: "ping", n: 1, u: 2, flag: true })'
        rows.append(("test_echo round trip", timed(env, echo, reps)))
        medians = {}
        for name, size in SIZES.items():
            for plain in (False, True):
                way = "plain scheme" if plain else "shared memory"
                call = f'api.invoke("test_raw_answer", {{ size: {size}, plain: {json.dumps(plain)} }})'
                times = timed(env, call, reps)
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
    except Exception as error:  # a benchmark reports, it does not fail the caller
        print(f"benchmark failed: {error!r}", file=sys.stderr)
        if app is not None:
            print(app.stderr(), file=sys.stderr)
    finally:
        if app is not None and stop_app(app) is None:
            print("the app did not quit when asked; killed it", file=sys.stderr)
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
