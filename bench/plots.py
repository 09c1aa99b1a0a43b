#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Plots of a run of metrics_bench, and its table of ratios to the bare map.

    bench/plots.py RUN.json DIR

RUN.json is metrics_bench's --benchmark_out=RUN.json --benchmark_out_format=json. Writes
DIR/<operation>.svg for each operation: nanoseconds per call against the number of keys, both axes
logarithmic, a line per choice, the machine, the compiler and the date in the title. Prints the
ratios of each choice to the bare map as a markdown table, after a line "inventory: plot OPERATION
at SIZE..." for each plot (what CI's plots cell holds to its inventory). The same JSON makes the
same bytes.

Fails unless every operation has every choice at the same two or more sizes, and unless each plot
it writes is well-formed (xmllint --noout) and names every choice in its text.
"""
import collections
import json
import os
import statistics
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as pyplot  # noqa: E402 (after the backend is chosen)
from matplotlib import ticker  # noqa: E402

# The choices in the benchmark's names, and how a plot names them.
LABELS = {
    "registry": "dovintu::Metrics",
    "map": "std::map, bare",
    "unordered": "std::unordered_map, keys sorted",
    "locked": "std::map + std::mutex",
}
SCALE = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}  # Google Benchmark's time units in ns
UNITS = (("s", 1e9), ("ms", 1e6), ("µs", 1e3), ("ns", 1))
STYLE = {
    "svg.hashsalt": "dovintu",  # ids from this, not from a random number
    "svg.fonttype": "none",  # text as <text>, which the check below reads
    "font.size": 9,
}


def fail(message):
    sys.exit("plots.py: " + message)


def per_call(runs):
    """Nanoseconds per call for each (operation, choice, keys): its fastest repetition where the
    run has repetitions with aggregates, else the median of its runs."""
    iterations = collections.defaultdict(list)
    fastest = {}
    for run in runs:
        parts = run["run_name"].split("/")  # operation, choice, keys, manual_time
        if len(parts) < 3 or parts[1] not in LABELS or not parts[2].isdigit():
            fail("a benchmark named otherwise than <operation>/<choice>/<keys>: " + run["name"])
        if "error_occurred" in run:
            fail(run["name"] + " failed: " + run.get("error_message", ""))
        key = (parts[0], parts[1], int(parts[2]))
        aggregate = run.get("run_type") == "aggregate"
        if aggregate and run.get("aggregate_name") != "min":
            continue
        ns = run["real_time"] * SCALE[run["time_unit"]] / run["calls"]
        if aggregate:
            fastest[key] = ns
        else:
            iterations[key].append(ns)
    return {key: fastest[key] if key in fastest else statistics.median(iterations[key])
            for key in set(fastest) | set(iterations)}


def duration(ns, digits=None):
    """ns in its unit, with `digits` after the point, else as short as it goes."""
    unit, scale = next((unit, scale) for unit, scale in UNITS if ns >= scale or scale == 1)
    if digits is None:
        return "%g %s" % (ns / scale, unit)
    return "%.*f %s" % (digits, ns / scale, unit)


def table(times, operations, choices, sizes):
    lines = [
        "| operation | choice | " + " | ".join("%d keys" % size for size in sizes) + " |",
        "|---|---|" + "---:|" * len(sizes),
    ]
    for operation in operations:
        cells = [duration(times[operation, "map", size], 1 if times[operation, "map", size] < 1e6 else 2)
                 for size in sizes]
        lines.append("| %s | %s (time per call) | %s |" % (operation, LABELS["map"], " | ".join(cells)))
        for choice in choices:
            if choice == "map":
                continue
            cells = ["%.2f" % (times[operation, choice, size] / times[operation, "map", size])
                     for size in sizes]
            lines.append("| | %s | %s |" % (LABELS[choice], " | ".join(cells)))
    return "\n".join(lines)


def check(path, labels):
    try:
        subprocess.run(["xmllint", "--noout", path], check=True)
    except FileNotFoundError:
        fail("xmllint is not installed (libxml2-utils): cannot check " + path)
    except subprocess.CalledProcessError:
        fail(path + " is not well-formed")
    texts = {"".join(element.itertext()).strip()
             for element in ElementTree.parse(path).iter("{http://www.w3.org/2000/svg}text")}
    missing = [label for label in labels if label not in texts]
    if missing:
        fail(path + " names no series " + ", ".join("\"%s\"" % label for label in missing))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    with open(sys.argv[1], encoding="utf-8") as file:
        run = json.load(file)
    directory = sys.argv[2]
    runs = run.get("benchmarks", [])
    times = per_call(runs)
    if not times:
        fail(sys.argv[1] + " holds no benchmark")
    # In the order the benchmark registers them, whatever order they ran in.
    order = {}
    for entry in runs:
        order.setdefault(entry["run_name"].split("/")[0], entry["family_index"])
    operations = sorted({key[0] for key in times}, key=order.get)
    choices = [choice for choice in LABELS if any(key[1] == choice for key in times)]
    sizes = sorted({key[2] for key in times})
    if choices != list(LABELS) or len(sizes) < 2:
        fail("want every choice (%s) at two sizes or more; the run has %s at %s"
             % (", ".join(LABELS), ", ".join(choices), ", ".join(map(str, sizes))))
    for operation in operations:
        for choice in choices:
            absent = [size for size in sizes if (operation, choice, size) not in times]
            if absent:
                fail("%s/%s lacks %s keys" % (operation, choice, ", ".join(map(str, absent))))

    context = run.get("context", {})
    machine = context.get("processor") or context.get("host_name", "an unknown machine")
    about = "%s, %s CPUs; %s; %s" % (machine, context.get("num_cpus", "?"),
                                     context.get("compiler", "an unknown compiler"),
                                     context.get("date", "no date")[:10])
    os.makedirs(directory, exist_ok=True)
    pyplot.rcParams.update(STYLE)
    for operation in operations:
        figure, axes = pyplot.subplots(figsize=(6.4, 4.2))
        for choice in choices:
            axes.plot(sizes, [times[operation, choice, size] for size in sizes], marker="o",
                      label=LABELS[choice])
        axes.set_xscale("log", base=2)
        axes.set_xticks(sizes, [str(size) for size in sizes])
        axes.xaxis.set_minor_locator(ticker.NullLocator())
        axes.set_yscale("log")
        values = [times[operation, choice, size] for choice in choices for size in sizes]
        if max(values) / min(values) < 1000:
            axes.yaxis.set_major_locator(ticker.LogLocator(subs=(1, 2, 5)))
        axes.yaxis.set_major_formatter(ticker.FuncFormatter(lambda value, _: duration(value)))
        axes.yaxis.set_minor_formatter(ticker.NullFormatter())
        axes.set_xlabel("keys")
        axes.set_ylabel("time per call")
        axes.set_title("%s\n%s" % (operation, about))
        axes.grid(True, which="major", linewidth=0.3)
        axes.legend()
        figure.tight_layout()
        path = os.path.join(directory, operation + ".svg")
        figure.savefig(path, metadata={"Date": None})
        pyplot.close(figure)
        check(path, [LABELS[choice] for choice in choices])
    # What was drawn, for CI's inventory of what the plots cell ran.
    for operation in sorted(operations):
        print("inventory: plot %s at %s" % (operation, " ".join(map(str, sizes))))
    print(table(times, operations, choices, sizes))


if __name__ == "__main__":
    main()
