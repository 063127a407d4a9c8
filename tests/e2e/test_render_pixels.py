"""Annotation painting checked in the real web engine, through its own pixel self-test."""

from __future__ import annotations

import subprocess
from pathlib import Path


REPO = Path(__file__).resolve().parents[2]
ENTRY = """
import { selfTestPixels } from "./pages/overlay/render/self_test";
(window as unknown as { __selfTestPixels: typeof selfTestPixels }).__selfTestPixels = selfTestPixels;
"""


def self_test_bundle(tmp_path: Path) -> str:
    entry = REPO / ".self_test_entry.ts"
    entry.write_text(ENTRY)
    try:
        out = tmp_path / "self_test.js"
        subprocess.run(["npx", "esbuild", str(entry), "--bundle", "--format=iife", "--target=es2022", "--minify",
                        # Strings keep their line breaks as escapes: the script travels as one line.
                        "--supported:template-literal=false",
                        f"--outfile={out}"], cwd=REPO, check=True, capture_output=True)
        return out.read_text()
    finally:
        entry.unlink()


def test_annotation_pixels_in_the_real_engine(app, tmp_path):
    # The test build runs this script in the overlay page as the embedder, outside the page's policy.
    bundle = " ".join(self_test_bundle(tmp_path).splitlines())
    failures = app.eval(bundle + "; return await window.__selfTestPixels();", label="overlay-0")
    assert failures == [], failures
