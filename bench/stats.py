"""Figures the benchmarks print."""

from __future__ import annotations

import math


def _nearest_rank(values: list[float], q: float) -> float:
    ordered = sorted(values)
    return ordered[max(0, math.ceil(q * len(ordered)) - 1)]


def p90(values: list[float]) -> float:
    """The 90th percentile, nearest rank."""
    return _nearest_rank(values, 0.9)


def p95(values: list[float]) -> float:
    """The 95th percentile, nearest rank."""
    return _nearest_rank(values, 0.95)
