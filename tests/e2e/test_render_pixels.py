"""Annotation painting checked in the real web engine, through its own pixel self-test."""

from __future__ import annotations

from harness import REPO, js, page_script

SELF_TEST = REPO / "pages" / "overlay" / "render" / "self_test.ts"


def test_annotation_pixels_in_the_real_engine(app, tmp_path):
    # The entry lives outside the work tree; esbuild follows its absolute import back into the pages.
    entry = tmp_path / "self_test_entry.ts"
    entry.write_text(f"""
import {{ selfTestPixels }} from {js(str(SELF_TEST))};
(window as unknown as {{ __selfTestPixels: typeof selfTestPixels }}).__selfTestPixels = selfTestPixels;
""")
    # The test build runs this script in the overlay page as the embedder, outside the page's policy.
    script = page_script(entry, tmp_path)
    failures = app.eval(script + "; return await window.__selfTestPixels();", label="overlay-0")
    assert failures == [], failures
