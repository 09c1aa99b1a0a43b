#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The figures of metrics_bench's runs, their plots and table, and the judgements CI makes of them.

    bench/plots.py run FIGURES ROUNDS REGEX -- COMMAND...
                                                 measures what metrics_bench (COMMAND, as
                                                 `taskset -c 3 metrics_bench`) lists that REGEX
                                                 matches, into FIGURES (its other points kept)
    bench/plots.py times FIGURES                 the registry's and the bare map's times, a table
    bench/plots.py wide FIGURES                  a --benchmark_filter for the points whose spread is
                                                 too wide to publish; nothing when none is
    bench/plots.py draw FIGURES DIR [LIST]       DIR/<operation>.svg for each operation, and the
                                                 markdown tables on standard output; LIST is
                                                 metrics_bench --benchmark_list_tests, whose every
                                                 operation must have its plot
    bench/plots.py judge FIGURES                 fails unless each same-work pair agrees within 10%
    bench/plots.py check FIGURES DIR             fails unless DIR's plots are what FIGURES draw;
                                                 prints "inventory: committed-plot PATH" for each
    bench/plots.py pairs                         the operations of the same-work pairs, as a
                                                 regular expression
    bench/plots.py compare FIGURES AGAIN         fails unless AGAIN's ratios to the bare map are
                                                 within 10% of FIGURES' (where an iteration
                                                 takes a microsecond or more)

Each benchmark runs alone in a process of its own (run, below). A figure is the median over the
rounds of each process's fastest iteration, per call, its spread their interquartile range; "at
scale" means 4096 keys or more, where the judgements apply. Plots are
nanoseconds per call against keys (threads for Threads), both axes logarithmic, a line per choice
with its interquartile band. The same figures draw the same bytes. Prints "inventory: plot NAME
at X..., N rounds" for each plot drawn and "inventory: same-work PAIR at SIZE..., N rounds" for
each pair judged, sorted.
"""
import csv
import io
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree


# The choices in the benchmark's names, and how a plot names them.
LABELS = {
    "registry": "dovintu::Metrics",
    "map": "std::map, bare",
    "unordered": "std::unordered_map, keys sorted",
    "locked": "std::map + std::mutex",
    "merged": "a registry per thread, merged",
    "shared": "one registry under a mutex",
}
THREADS = "Threads"  # the operation whose points are thread counts, its choices merged and shared
# Where a choice does what the bare map does, and must take its time: every lookup, the keys, a
# copy into a new map, a move into a full one, clear and destruction (a registry's set from an
# lvalue copies first, and a move costs it a few pointer writes more).
SAME_WORK = {
    "registry": ("LookupHit", "LookupInsert", "Keys", "ConstructCopy", "SetMoveFull", "Clear",
                 "Destroy"),
    "locked": ("LookupHit", "LookupInsert", "Keys", "ConstructCopy", "SetMoveFull", "Clear",
               "Destroy"),
}
AT_SCALE = 4096
AGREE = 0.10  # same work agrees, and a run again reproduces a ratio, within this
WIDE = 0.15  # a ratio at scale whose ± (half its interquartile range) exceeds this of its median
WIDE_TIME = 0.20  # the same for the bare map's time
SHORT = 1000  # ns: an iteration this short is not held to WIDE
UNITS = (("s", 1e9), ("ms", 1e6), ("µs", 1e3), ("ns", 1))
FIELDS = ("operation", "choice", "x", "median_ns", "q1_ns", "q3_ns", "ratio", "ratio_q1",
          "ratio_q3", "repetitions", "calls")
STYLE = {
    "svg.hashsalt": "dovintu",  # ids from this, not from a random number
    "svg.fonttype": "none",  # text as <text>, which the checks read, and no glyphs stored
    "font.size": 9,
}


def fail(message):
    sys.exit("plots.py: " + message)


def name(point):
    return "%s/%s/%d" % point


# Figures: {(operation, choice, x): (median, q1, q3, ratio, ratio q1, ratio q3, rounds, calls)},
# in ns per call, the ratios to the bare map's (None where there is none), and the context.

def quartiles(values):
    q1, median, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return median, q1, q3


def run(rounds, regex, command):
    """Figures of the benchmarks COMMAND lists that `regex` matches, and the run's context. Each
    benchmark, "<operation>/<x>/<choice>", runs alone in a process of its own, `rounds` times:
    in each round every point's choices run one after the other, in an order turned by one each
    round. A figure is the median over the rounds, and a ratio the median of each round's time
    over the bare map's in the same round."""
    listed = subprocess.run(command + ["--benchmark_list_tests", "--benchmark_filter=" + regex],
                            capture_output=True, text=True)
    if listed.returncode != 0:
        fail("%s lists no benchmark matching %s:\n%s" % (command[-1], regex, listed.stderr))
    points = {}
    for line in listed.stdout.split():
        parts = line.split("/")  # operation, x, choice, iterations, manual_time
        if len(parts) < 3 or not parts[1].isdigit() or parts[2] not in LABELS:
            fail("a benchmark named otherwise than <operation>/<x>/<choice>: " + line)
        points.setdefault((parts[0], int(parts[1])), []).append((parts[2], line))
    times, calls, context = {}, {}, {}
    for r in range(rounds):
        for point, choices in points.items():
            turn = r % len(choices)
            for choice, benchmark in choices[turn:] + choices[:turn]:
                out = subprocess.run(command + ["--benchmark_filter=^%s$" % re.escape(benchmark),
                                                "--benchmark_format=json"],
                                     capture_output=True, text=True)
                if out.returncode != 0:
                    fail("%s failed:\n%s" % (benchmark, out.stderr))
                result = json.loads(out.stdout)
                entry = result["benchmarks"][0]
                if "error_occurred" in entry:
                    fail(benchmark + " failed: " + entry.get("error_message", ""))
                times.setdefault(point, {}).setdefault(choice, []).append(
                    entry[choice + "_ns"] / entry["calls"])
                calls[point] = int(entry["calls"])
                context = context or result.get("context", {})
    figures = {}
    for (operation, x), each in times.items():
        for choice, values in each.items():
            ratio = (None,) * 3
            if "map" in each:
                ratio = quartiles([v / m for v, m in zip(values, each["map"])])
            figures[operation, choice, x] = quartiles(values) + ratio + (rounds, calls[operation, x])
    which = "threads" if any(point[0] == THREADS for point in times) else "operations"
    about = {
        "processor": context.get("processor") or context.get("host_name", "an unknown machine"),
        "machine cpus": str(context.get("num_cpus", "?")),
        "compiler": context.get("compiler", "an unknown compiler"),
        "date": context.get("date", "no date")[:10],
        "cpus, " + which: context.get("cpus", "?"),
    }
    return figures, about


def write(path, figures, context):
    with open(path, "w", encoding="utf-8", newline="") as file:
        for key in sorted(context):
            file.write("# %s: %s\n" % (key, context[key]))
        out = csv.writer(file, lineterminator="\n")
        out.writerow(FIELDS)
        for point in sorted(figures):
            figure = figures[point]
            out.writerow(list(point) + ["" if v is None else "%.5g" % v for v in figure[:6]]
                         + list(figure[6:8]))


def read(path):
    figures, context = {}, {}
    if not os.path.isfile(path):
        fail("no figures in " + path + " (bench/performance_doc.sh plots makes them)")
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    for line in lines:
        if line.startswith("# "):
            key, _, value = line[2:].partition(": ")
            context[key] = value
    for row in csv.DictReader(io.StringIO("\n".join(l for l in lines if not l.startswith("#")))):
        point = (row["operation"], row["choice"], int(row["x"]))
        figures[point] = tuple(float(row[f]) if row[f] else None for f in FIELDS[3:9]) + (
            int(row["repetitions"]), int(row["calls"]))
    if not figures:
        fail(path + " holds no figure")
    return figures, context


def spread(figure, ratio=False):
    """Half the interquartile range of the time (or of the ratio), over its median."""
    median, q1, q3 = figure[3:6] if ratio else figure[0:3]
    return (q3 - q1) / 2 / median


def too_wide(figure):
    """Whether a ratio's ± exceeds WIDE, or the bare map's time's (which moves with what else the
    machine runs over the whole run, where a ratio is taken within each repetition) WIDE_TIME,
    for an iteration (its calls) of SHORT or more: below, the clock's ticks and a cache miss or
    two are much of it, and its spread is shown only."""
    if figure[0] * figure[7] < SHORT:
        return False
    if figure[3] is None or figure[3] == 1 and figure[4] == figure[5] == 1:
        return spread(figure) > WIDE_TIME
    return spread(figure, True) > WIDE


def operations_of(figures, want_choices=("registry", "map", "unordered", "locked")):
    """Each operation, its choices and its xs, every choice at every x; in the benchmark's order."""
    order = ["LookupHit", "LookupInsert", "Keys", "ConstructCopy", "ConstructMove", "SetCopy",
             "SetMoveEmpty", "SetMoveFull", "Clear", "Destroy", THREADS]
    found = {}
    for operation, choice, x in figures:
        entry = found.setdefault(operation, ({}, set()))
        entry[0][choice] = True
        entry[1].add(x)
    result = []
    for operation in sorted(found, key=lambda o: (order.index(o) if o in order else len(order), o)):
        choices = [c for c in LABELS if c in found[operation][0]]
        xs = sorted(found[operation][1])
        want = ["merged", "shared"] if operation == THREADS else list(want_choices)
        if choices != want or len(xs) < 2:
            fail("%s: want %s at two sizes or more; the figures have %s at %s" % (
                operation, ", ".join(want), ", ".join(choices), ", ".join(map(str, xs))))
        for choice in choices:
            absent = [x for x in xs if (operation, choice, x) not in figures]
            if absent:
                fail("%s/%s lacks %s" % (operation, choice, ", ".join(map(str, absent))))
        result.append((operation, choices, xs))
    return result


def duration(ns, digits=None):
    """ns in its unit, with `digits` after the point, else as short as it goes."""
    unit, scale = next((unit, scale) for unit, scale in UNITS if ns >= scale or scale == 1)
    if digits is None:
        return "%g %s" % (ns / scale, unit)
    return "%.*f %s" % (digits, ns / scale, unit)


def percent(value):
    return "±%.0f%%" % (100 * value)


def tables(figures, operations):
    lines = []
    single = [entry for entry in operations if entry[0] != THREADS]
    sizes = single[0][2] if single else []
    if single:
        lines += ["| operation | choice | " + " | ".join("%d keys" % s for s in sizes) + " |",
                  "|---|---|" + "---:|" * len(sizes)]
        for operation, choices, _ in single:
            base = [figures[operation, "map", size] for size in sizes]
            cells = ["%s %s" % (duration(b[0], 1 if b[0] < 1e6 else 2), percent(spread(b))) for b in base]
            lines.append("| %s | %s (time per call) | %s |" % (operation, LABELS["map"], " | ".join(cells)))
            for choice in choices:
                if choice == "map":
                    continue
                cells = []
                for size in sizes:
                    f = figures[operation, choice, size]
                    cells.append("%.2f %s" % (f[3], percent(spread(f, ratio=True))))
                lines.append("| | %s | %s |" % (LABELS[choice], " | ".join(cells)))
    threads = [entry for entry in operations if entry[0] == THREADS]
    for operation, choices, xs in threads:
        lines += ["", "| way | " + " | ".join("%d thread%s" % (x, "" if x == 1 else "s") for x in xs) + " |",
                  "|---|" + "---:|" * len(xs)]
        for choice in choices:
            cells = ["%s %s" % (duration(figures[operation, choice, x][0], 1),
                                percent(spread(figures[operation, choice, x]))) for x in xs]
            lines.append("| %s (time per event) | %s |" % (LABELS[choice], " | ".join(cells)))
    return "\n".join(lines)


def times(figures):
    """The registry's time beside the bare map's, per operation and size, as a markdown table."""
    lines = ["| operation | keys | bare map | registry | ratio |", "|---|---:|---:|---:|---:|"]
    for operation, choices, xs in operations_of(figures, ["registry", "map"]):
        for x in xs:
            base, mine = figures[operation, "map", x], figures[operation, "registry", x]
            lines.append("| %s | %d | %s %s | %s %s | %.2f %s |" % (
                operation, x, duration(base[0], 1), percent(spread(base)), duration(mine[0], 1),
                percent(spread(mine)), mine[3], percent(spread(mine, ratio=True))))
    return "\n".join(lines)


def check_svg(path, labels):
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


def draw(figures, context, directory):
    """Draws every operation's plot into `directory`; returns the operations."""
    operations = operations_of(figures)
    about = "%s, %s CPUs; %s; %s" % (context.get("processor", "?"), context.get("machine cpus", "?"),
                                     context.get("compiler", "?"), context.get("date", "?"))
    # Here, not at the top: measuring and the tables need python3 alone (the roots have no
    # matplotlib).
    import matplotlib  # pylint: disable=import-outside-toplevel
    matplotlib.use("svg")
    import matplotlib.pyplot as pyplot  # pylint: disable=import-outside-toplevel
    from matplotlib import ticker  # pylint: disable=import-outside-toplevel
    pyplot.rcParams.update(STYLE)
    for operation, choices, xs in operations:
        figure, axes = pyplot.subplots(figsize=(6.4, 4.2))
        for choice in choices:
            points = [figures[operation, choice, x] for x in xs]
            line, = axes.plot(xs, [p[0] for p in points], marker="o", markersize=3,
                              label=LABELS[choice])
            axes.fill_between(xs, [p[1] for p in points], [p[2] for p in points],
                              color=line.get_color(), alpha=0.25, linewidth=0)
        # Each line must be its own choice's figures, whatever the code above drew.
        for line in axes.get_lines():
            choice = next(c for c in choices if LABELS[c] == line.get_label())
            if list(line.get_ydata()) != [figures[operation, choice, x][0] for x in xs]:
                fail("%s: the line of %s is not its figures" % (operation, LABELS[choice]))
        axes.set_xscale("log", base=2)
        axes.set_xticks(xs, [str(x) for x in xs])
        axes.xaxis.set_minor_locator(ticker.NullLocator())
        axes.set_yscale("log")
        values = [figures[operation, choice, x][i] for choice in choices for x in xs for i in (1, 2)]
        if max(values) / min(values) < 1000:
            axes.yaxis.set_major_locator(ticker.LogLocator(subs=(1, 2, 5)))
        axes.yaxis.set_major_formatter(ticker.FuncFormatter(lambda value, _: duration(value)))
        axes.yaxis.set_minor_formatter(ticker.NullFormatter())
        axes.set_xlabel("threads" if operation == THREADS else "keys")
        axes.set_ylabel("time per event" if operation == THREADS else "time per call")
        axes.set_title("%s\n%s" % (operation, about))
        axes.grid(True, which="major", linewidth=0.3)
        axes.legend()
        figure.tight_layout()
        path = os.path.join(directory, operation + ".svg")
        figure.savefig(path, metadata={"Date": None})
        pyplot.close(figure)
        check_svg(path, [LABELS[choice] for choice in choices])
    drawn = sorted(f[:-4] for f in os.listdir(directory) if f.endswith(".svg"))
    wanted = sorted(operation for operation, _, _ in operations)
    if drawn != wanted:
        fail("%s holds plots of %s, where the figures have %s" % (
            directory, ", ".join(drawn) or "nothing", ", ".join(wanted)))
    return operations


def ratios(figures):
    """{(operation, choice, size): ratio to the bare map} at scale, where an iteration takes SHORT
    or more (a shorter one, a move, is as much the clock's ticks as the call)."""
    return {(o, c, x): f[3] for (o, c, x), f in figures.items()
            if c != "map" and x >= AT_SCALE and f[3] is not None and f[0] * f[7] >= SHORT}


def main():
    args = sys.argv[1:]
    usage = __doc__.split("\n\n")[1]
    if not args or args[0] not in ("run", "times", "wide", "draw", "judge", "check", "compare", "pairs"):
        sys.exit(usage)
    command, args = args[0], args[1:]
    if command == "run" and len(args) >= 5 and args[1].isdigit() and args[3] == "--":
        figures, context = run(int(args[1]), args[2], args[4:])
        if os.path.isfile(args[0]):
            kept, before = read(args[0])
            kept.update(figures)
            before.update(context)
            figures, context = kept, before
        write(args[0], figures, context)
    elif command == "times" and len(args) == 1:
        print(times(read(args[0])[0]))
    elif command == "pairs" and not args:
        print("|".join(sorted({o for ops in SAME_WORK.values() for o in ops})))
    elif command == "wide" and len(args) == 1:
        figures, _ = read(args[0])
        wide = sorted({"%s/%d" % (p[0], p[2]) for p, f in figures.items()
                       if p[0] != THREADS and p[2] >= AT_SCALE and too_wide(f)})
        if wide:
            print("^(%s)/" % "|".join(wide))
    elif command == "draw" and len(args) in (2, 3):
        figures, context = read(args[0])
        os.makedirs(args[1], exist_ok=True)
        operations = draw(figures, context, args[1])
        if len(args) == 3:
            with open(args[2], encoding="utf-8") as file:
                listed = {line.split("/")[0] for line in file if line.strip()}
            unplotted = sorted(listed - {operation for operation, _, _ in operations})
            if unplotted:
                fail("no plot of %s, which the benchmark lists" % ", ".join(unplotted))
        print(tables(figures, operations))
        for operation, choices, xs in sorted(operations):
            rounds = min(figures[operation, c, x][6] for c in choices for x in xs)
            print("inventory: plot %s at %s, %d rounds" % (operation, " ".join(map(str, xs)),
                                                          rounds))
    elif command == "judge" and len(args) == 1:
        figures, _ = read(args[0])
        faults, judged = [], {}
        for (operation, choice, size), ratio in sorted(ratios(figures).items()):
            if operation not in SAME_WORK.get(choice, ()):
                continue
            sizes = judged.setdefault("%s/%s" % (operation, choice), {})
            sizes[size] = min(figures[operation, choice, size][6], figures[operation, "map", size][6])
            if abs(ratio - 1) > AGREE:
                faults.append("%s: %s against the bare map at %d keys: %.2f times its time" % (
                    operation, LABELS[choice], size, ratio))
        missing = sorted("%s/%s" % (o, c) for c, ops in SAME_WORK.items() for o in ops
                         if "%s/%s" % (o, c) not in judged)
        if missing:
            fail("no figures at %d keys or more to judge %s" % (AT_SCALE, ", ".join(missing)))
        for pair, sizes in sorted(judged.items()):
            print("inventory: same-work %s at %s, %d rounds" % (
                pair, " ".join(map(str, sorted(sizes))), min(sizes.values())))
        if faults:
            fail("the same work does not take the same time:\n  " + "\n  ".join(faults))
    elif command == "check" and len(args) == 2:
        figures, context = read(args[0])
        with tempfile.TemporaryDirectory() as scratch:
            operations = draw(figures, context, scratch)
            committed = sorted(f for f in os.listdir(args[1]) if f.endswith(".svg"))
            made = sorted(operation + ".svg" for operation, _, _ in operations)
            if committed != made:
                fail("%s holds %s; its figures draw %s" % (args[1], ", ".join(committed), ", ".join(made)))
            for file in made:
                with open(os.path.join(args[1], file), "rb") as a, open(os.path.join(scratch, file), "rb") as b:
                    if a.read() != b.read():
                        fail("%s is not what %s draws" % (os.path.join(args[1], file), args[0]))
                print("inventory: committed-plot " + os.path.join(args[1], file))
    elif command == "compare" and len(args) == 2:
        first, again = ratios(read(args[0])[0]), ratios(read(args[1])[0])
        worst = max(((abs(again[p] / first[p] - 1), p) for p in first if p in again), default=None)
        if worst is None:
            fail("no ratio at scale in both")
        print("worst: %s, %.2f then %.2f (%+.1f%%)" % (name(worst[1]), first[worst[1]],
                                                        again[worst[1]], 100 * (again[worst[1]] / first[worst[1]] - 1)))
        off = sorted(p for p in first if p in again and abs(again[p] / first[p] - 1) > AGREE)
        if off:
            fail("differ by more than %d%%: %s" % (100 * AGREE, ", ".join(name(p) for p in off)))
    else:
        sys.exit(usage)


if __name__ == "__main__":
    main()
