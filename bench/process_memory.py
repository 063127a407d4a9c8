"""Proportional set size of the app and the processes it started (the web engine's), from /proc."""

from __future__ import annotations

from pathlib import Path


def _descendants(pid: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry.name))
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        queue.extend(children.get(current, []))
    return found


def _name(pid: int) -> str:
    try:
        command = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
    except OSError:
        return "?"
    return command.rsplit("/", 1)[-1] or "?"


def pss_by_process_mb(pid: int) -> dict[str, float]:
    """PSS in MB of the app and each process under it, summed by program name."""
    figures: dict[str, float] = {}
    for each in _descendants(pid):
        try:
            lines = Path(f"/proc/{each}/smaps_rollup").read_text().splitlines()
        except OSError:
            continue  # gone meanwhile, or not ours to read
        kb = sum(int(line.split()[1]) for line in lines if line.startswith("Pss:"))
        name = _name(each)
        figures[name] = figures.get(name, 0.0) + kb / 1024
    return figures


def total_pss_mb(pid: int) -> float:
    """PSS of the app and every process it started, in MB."""
    return sum(pss_by_process_mb(pid).values())
