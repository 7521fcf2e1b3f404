#!/usr/bin/env python3
"""Writes the generated fixture files of tests/look/fixtures: price series that would be
tedious to write by hand. Deterministic (fixed seed), so the committed files only change
when this script does."""
import json
import math
import os
import random

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "look", "fixtures")


def daily_series(seed, days=260, start_price=100.0):
    rng = random.Random(seed)
    # Weekdays of the year up to 2026-12-15, 21:00 UTC (after the New York close).
    end = 1797368400
    times = []
    t = end
    while len(times) < days:
        weekday = (t // 86400 + 3) % 7  # Monday is 0; 1970-01-01 was a Thursday
        if weekday < 5:
            times.append(t)
        t -= 86400
    times.reverse()
    opens, highs, lows, closes, volumes = [], [], [], [], []
    price = start_price
    for i in range(days):
        drift = 0.0004 + 0.012 * math.sin(i / 23.0) / 10
        change = rng.gauss(drift, 0.016)
        open_ = price * (1 + rng.gauss(0, 0.004))
        close = max(1.0, price * (1 + change))
        high = max(open_, close) * (1 + abs(rng.gauss(0, 0.006)))
        low = min(open_, close) * (1 - abs(rng.gauss(0, 0.006)))
        opens.append(round(open_, 2))
        highs.append(round(high, 2))
        lows.append(round(low, 2))
        closes.append(round(close, 2))
        volumes.append(int(rng.uniform(0.6, 1.8) * 3.2e7))
        price = close
    return times, opens, highs, lows, closes, volumes


# Symbols the start pages ask for, each with a level of its own; any other symbol gets "_".
OUTSIDE_SYMBOLS = {
    "_": 145.0, "^HSI": 16800.0, "^GSPC": 5200.0, "^IXIC": 16300.0, "^N225": 38000.0,
    "000300.SS": 3600.0, "AMD": 150.0, "DELL": 118.0, "000660.KS": 182000.0, "ASHR": 27.5,
    "AAPL": 210.0, "0700.HK": 380.0, "MSFT": 430.0, "NVDA": 120.0, "GC=F": 2350.0,
}


def outside_chart(seed, level):
    times, opens, highs, lows, closes, volumes = daily_series(seed, start_price=level)
    return {
        "chart": {
            "result": [{
                "meta": {
                    "symbol": "{{last}}",  # the client checks the reply names what it asked
                    "currency": "USD",
                    "exchangeTimezoneName": "America/New_York",
                    "instrumentType": "EQUITY",
                    "dataGranularity": "1d",
                    "regularMarketPrice": closes[-1],
                    "chartPreviousClose": closes[-2],
                },
                "timestamp": times,
                "indicators": {"quote": [{
                    "open": opens, "high": highs, "low": lows, "close": closes, "volume": volumes,
                }]},
            }],
            "error": None,
        }
    }


def write(relative, value):
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(value, out, ensure_ascii=False, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    for index, (symbol, level) in enumerate(sorted(OUTSIDE_SYMBOLS.items())):
        write("provider/v8/finance/chart/%s.json" % symbol, outside_chart(index + 7, level))
