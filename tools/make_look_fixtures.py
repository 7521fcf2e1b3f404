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


def weekdays(days, end=1797368400):
    """The last `days` weekdays up to the end time, oldest first, as "yyyyMMdd" texts."""
    import datetime
    out = []
    t = end
    while len(out) < days:
        day = datetime.datetime.fromtimestamp(t, datetime.timezone.utc)
        if day.weekday() < 5:
            out.append(day.strftime("%Y%m%d"))
        t -= 86400
    out.reverse()
    return out


# The signed-in home page: index closes of nine months, region ETF volumes, mainland
# exchange activity, desk previews and the focus tiles, in the own service's shapes.
PULSE_INDICES = [("HSI", 16800.0), ("000300.SH", 3600.0), ("IXIC", 16300.0), ("SPX", 5200.0), ("N225", 38000.0)]
REGION_ETFS = [("EWY", 61.0, 4.1e6), ("ASHR", 27.5, 6.3e6), ("EWH", 18.2, 3.5e6), ("SPY", 560.0, 6.1e7),
               ("EWJ", 70.4, 5.6e6), ("EWU", 36.9, 2.2e6), ("VGK", 69.8, 3.3e6), ("EWT", 54.1, 4.9e6),
               ("EWA", 25.3, 1.9e6)]


def closes_of(seed, level, days):
    rng = random.Random(seed)
    price, out = level, []
    for i in range(days):
        price = max(1.0, price * (1 + rng.gauss(0.0003 + 0.001 * math.sin(i / 19.0), 0.011)))
        out.append(round(price, 2))
    return out


def front_page():
    pulse_days = weekdays(190)
    pulse_rows = []
    for seed, (code, level) in enumerate(PULSE_INDICES):
        for day, close in zip(pulse_days, closes_of(100 + seed, level, len(pulse_days))):
            pulse_rows.append({"ts_code": code, "trade_date": day, "close": close})
    volume_days = weekdays(22)
    volume_rows = []
    for seed, (code, level, shares) in enumerate(REGION_ETFS):
        rng = random.Random(200 + seed)
        for i, (day, close) in enumerate(zip(volume_days, closes_of(300 + seed, level, len(volume_days)))):
            # The last session trades more in some regions, so the globe shows a spread.
            vol = int(shares * rng.uniform(0.7, 1.3) * (1 + (seed % 4) * 0.25 * (i == len(volume_days) - 1)))
            volume_rows.append({"ts_code": code, "trade_date": day, "close": close, "vol": vol,
                                "amount": round(vol * close, 2)})
    before, last = weekdays(2)
    activity = []
    for day, scale in ((before, 0.94), (last, 1.0)):
        activity += [
            {"ts_code": "SH_MARKET", "trade_date": day, "amount": round(5120.37 * scale, 2), "vol": round(452.61 * scale, 2)},
            {"ts_code": "SZ_MARKET", "trade_date": day, "amount": round(6843.12 * scale, 2), "vol": round(608.45 * scale, 2)},
        ]
    desks = {
        "market": {"rows": [{"ts_code": "000001.SH", "trade_date": last, "close": 3352.18},
                            {"ts_code": "399001.SZ", "trade_date": last, "close": 10718.42},
                            {"ts_code": "HSI", "trade_date": last, "close": pulse_rows[len(pulse_days) - 1]["close"]}]},
        "stocks": {"rows": [{"ts_code": "0700.HK", "trade_date": last, "close": 381.4},
                            {"ts_code": "600519.SH", "trade_date": last, "close": 1538.0},
                            {"ts_code": "AAPL", "trade_date": last, "close": 214.29}]},
        "debt": {"rows": [{"ts_code": "CN10Y", "trade_date": last, "close": 1.72},
                          {"ts_code": "US10Y", "trade_date": last, "close": 4.18}]},
        "supply": {"rows": [], "data": {
            "entities": [{"id": "2330.TW", "name": "台积电"}, {"id": "NVDA", "name": "英伟达"},
                         {"id": "AAPL", "name": "苹果"}, {"id": "000660.KS", "name": "SK海力士"}],
            "relationships": [{"from": "2330.TW", "to": "NVDA"}, {"from": "2330.TW", "to": "AAPL"},
                              {"from": "000660.KS", "to": "NVDA"}]}},
        "etf": {"rows": [{"ts_code": "510300.SH", "trade_date": last, "close": 3.912},
                         {"ts_code": "SPY", "trade_date": last, "close": volume_rows[len(volume_days) * 4 - 1]["close"]}]},
        "derivatives": {"rows": [{"ts_code": "IF.CFX", "trade_date": last, "close": 3874.6},
                                 {"ts_code": "GC.CMX", "trade_date": last, "close": 2361.3}]},
        "money": {"rows": [{"trade_date": before, "on": 1.452, "1w": 1.531}, {"trade_date": last, "on": 1.468, "1w": 1.527}]},
    }
    focus = [
        {"symbol": "0700.HK", "name": "腾讯控股", "currency": "HKD", "market": "hk", "marketCapUsd": 4.59e11,
         "quote": {"price": 381.4, "changePct": 1.27, "asOf": "2026-12-15T08:08:00Z", "status": "last_regular_session"}},
        {"symbol": "NVDA", "name": "NVIDIA Corporation", "currency": "USD", "market": "us", "marketCapUsd": 2.94e12,
         "quote": {"price": 120.63, "changePct": -2.14, "asOf": "2026-12-15T21:00:00Z", "status": "last_regular_session"}},
        {"symbol": "000660.KS", "name": "SK hynix Inc.", "currency": "KRW", "market": "kr", "marketCapUsd": 9.61e10,
         "quote": {"price": 182300.0, "changePct": 3.46, "asOf": "2026-12-15T06:30:00Z", "status": "last_regular_session"}},
    ]
    # One file answers every view of the path: a member's desks read the same reply as a
    # guest's ("workspace", written by hand under own/), the home page reads "home".
    with open(os.path.join(ROOT, "own", "api", "terminal", "front-page.json"), encoding="utf-8") as source:
        reply = json.load(source)
    reply["home"] = {
        "pulse": {"bounds": {"start": pulse_days[0], "end": pulse_days[-1]}, "rows": pulse_rows},
        "volume": {"rows": volume_rows, "activity": activity},
        "desks": desks,
        "focus": {"selected": focus},
    }
    return reply


def terminal_history():
    """The own service's daily history for any symbol: two years of weekdays, the last close the
    one the quote fixtures show, so a chart's range shows in the look (the look service answers
    only the rows between the request's start and end)."""
    days = weekdays(520)
    _, opens, highs, lows, closes, volumes = daily_series(41, days=len(days), start_price=150.0)
    scale = 204.93 / closes[-1]
    rows = []
    previous = None
    for day, open_, high, low, close, volume in zip(days, opens, highs, lows, closes, volumes):
        close = round(close * scale, 2)
        row = {"ts_code": "{{query:symbol}}", "trade_date": day, "open": round(open_ * scale, 2),
               "high": round(high * scale, 2), "low": round(low * scale, 2), "close": close}
        if previous is not None:
            row["pre_close"] = previous
            row["pct_chg"] = round((close / previous - 1) * 100, 4)
        row["vol"] = volume
        rows.append(row)
        previous = close
    return {"ok": True, "source_endpoint": "tushare.daily", "source": "tushare.daily",
            "price_unit": {"status": "confirmed", "currency": "USD", "requested_symbol": "{{query:symbol}}",
                           "observed_symbol": "{{query:symbol}}"},
            "data": rows}


if __name__ == "__main__":
    write("own-member/api/terminal/front-page.json", front_page())
    write("own/api/terminal/history.json", terminal_history())
    for index, (symbol, level) in enumerate(sorted(OUTSIDE_SYMBOLS.items())):
        write("provider/v8/finance/chart/%s.json" % symbol, outside_chart(index + 7, level))
