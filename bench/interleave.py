#!/usr/bin/python3
"""Runs commands interleaved (one run of each per round) and prints one table of medians, the ratio to the
peer first. Interleaving spreads the load of a shared machine over every command alike; the load average
before and after is printed with the table so a noisy run shows as one.

Usage: interleave.py [--runs N] [--warmup N] [--title TEXT] [--metric REGEX]
                     NAME=COMMAND [NAME=COMMAND ...]
The first command is the peer the others are compared with (the first N with --peers N: one ratio column
for each); commands after --no-peer have none (work the peer does not do). A NAME=COMMAND may be preceded by --prepare COMMAND, run before each of its runs and not
measured. With --metric, the figure is the number the
regular expression captures from the command's output (smaller is better) instead of the wall time; peak
memory (median of the runs) is that of the largest process of the command's tree. With --keep-going, a
command that fails is run no more and its row shows its last line of output instead of figures (a peer that
fails still ends the run: the ratios need it)."""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Failed(Exception):
    pass


def run_once(command, metric):
    """The figure and the peak resident set (KiB) of one run; the peak is the largest process of its tree.
    Raises Failed with the command's last line of output when it fails."""
    # GNU time forks the command from a small process: a peak taken from here would count this
    # interpreter, which the child is a copy of until it runs the command.
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as peak_file:
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file.name, "/bin/bash", "-c", command],
                                   stdout=out, stderr=subprocess.STDOUT)
        # The processor time of the whole tree, to the microsecond (time prints hundredths).
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read().decode(errors="replace")
        peak_kib = int(peak_file.read().split()[-1])
        cpu = usage.ru_utime + usage.ru_stime
    if process.returncode != 0:
        lines = [line for line in text.splitlines() if line.strip()]
        raise Failed("failed (%d): %s" % (process.returncode, lines[-1] if lines else "no output"))
    if metric:
        found = re.search(metric, text)
        if not found:
            sys.exit("interleave.py: no %r in the output of %r" % (metric, command))
        return float(found.group(1)), peak_kib, cpu
    return wall, peak_kib, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "7")))
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--title", default="")
    parser.add_argument("--metric", help="regular expression capturing the figure from the output")
    parser.add_argument("--unit", default=None, help="unit of the figure (default: s, or the metric's)")
    parser.add_argument("--size", type=int, default=0, help="bytes of the input: adds peak / input")
    parser.add_argument("--peers", type=int, default=1, help="the first N commands are peers")
    parser.add_argument("--keep-going", action="store_true", help="show a failing command's row as failed")
    parser.add_argument("entries", nargs=argparse.REMAINDER)
    # The options come first; the commands, with their --prepare and --no-peer, from the first other word on.
    argv, i = sys.argv[1:], 0
    valued = {"--runs", "--warmup", "--title", "--metric", "--unit", "--size", "--peers"}
    flags = {"-h", "--help", "--keep-going"}
    while i < len(argv) and (argv[i] in valued or argv[i] in flags):
        i += 1 if argv[i] in flags else 2
    args = parser.parse_args(argv[:i] + ["--"] + argv[i:])

    commands = []  # (name, command, prepare)
    prepare = None
    first_without_peer = None
    entries = iter(args.entries[1:] if args.entries[:1] == ["--"] else args.entries)
    for entry in entries:
        if entry == "--prepare":
            prepare = next(entries)
            continue
        if entry == "--no-peer":
            first_without_peer = len(commands)
            continue
        name, sep, command = entry.partition("=")
        if not sep:
            sys.exit("interleave.py: expected NAME=COMMAND, got %r" % entry)
        commands.append((name, command, prepare))
        prepare = None
    if len(commands) < args.peers + 1:
        sys.exit("interleave.py: give the peers and at least one more command")

    load_before = load_average()
    figures = [[] for _ in commands]
    peaks = [[] for _ in commands]
    cpus = [[] for _ in commands]
    failures = {}  # command index -> its last line
    for round_ in range(args.warmup + args.runs):
        for i, (name, command, prep) in enumerate(commands):
            if i in failures:
                continue
            if prep:
                subprocess.run(["/bin/bash", "-c", prep], check=True, stdout=subprocess.DEVNULL)
            try:
                figure, peak, cpu = run_once(command, args.metric)
            except Failed as failure:
                if not args.keep_going or i < args.peers:
                    sys.exit("interleave.py: %r %s" % (command, failure))
                failures[i] = str(failure)
                continue
            if round_ >= args.warmup:
                figures[i].append(figure)
                peaks[i].append(peak)
                cpus[i].append(cpu)
    load_after = load_average()

    unit = args.unit or ("s" if not args.metric else "")
    medians = [statistics.median(f) if f else 0 for f in figures]
    peer = medians[0]
    if args.title:
        print("## " + args.title)
    print("%d interleaved runs each after %d warm-up; load average before %s, after %s (%d cores)"
          % (args.runs, args.warmup, load_before, load_after, os.cpu_count()))
    # On a shared machine the processor time (user + system, the whole tree) moves less than the wall time.
    cpu_medians = [statistics.median(c) if c else 0 for c in cpus]
    if args.peers > 1:
        print_peers_table(args, commands, medians, figures, peaks, cpu_medians, first_without_peer, unit,
                          failures)
        sys.stdout.flush()
        return
    head = "| × peer | what | median %s | min–max | × peer, CPU | CPU s | peak MiB |" % unit
    rule = "|---:|---|---:|---:|---:|---:|---:|"
    if args.size:
        head += " peak / input |"
        rule += "---:|"
    print(head)
    print(rule)
    for i, ((name, _, _), median, values, peak_runs) in enumerate(zip(commands, medians, figures, peaks)):
        if i in failures:
            print("| — | %s | %s |" % (name, failures[i]))
            continue
        peak = statistics.median(peak_runs)
        if i == 0:
            ratio = cpu_ratio = "peer"
        elif first_without_peer is not None and i >= first_without_peer:
            ratio = cpu_ratio = "—"
        else:
            ratio = "%.2f×" % (peer / median)
            cpu_ratio = "%.2f×" % (cpu_medians[0] / cpu_medians[i]) if cpu_medians[i] > 0 else "—"
        line = "| %s | %s | %.4g | %.4g–%.4g | %s | %.3f | %.1f |" % (
            ratio, name, median, min(values), max(values), cpu_ratio, cpu_medians[i], peak / 1024)
        if args.size:
            line += " %.2f |" % (peak * 1024 / args.size)
        print(line)
    sys.stdout.flush()


def print_peers_table(args, commands, medians, figures, peaks, cpu_medians, first_without_peer, unit, failures):
    """One ratio column per peer, the wall time's ratio with the processor time's beside it."""
    peers = range(args.peers)
    head = "| %s | what | median %s | min–max | CPU s | peak MiB |" % (
        " | ".join("× %s (CPU)" % commands[p][0] for p in peers), unit)
    rule = "|%s---|---:|---:|---:|---:|" % ("---:|" * args.peers)
    if args.size:
        head += " peak / input |"
        rule += "---:|"
    print(head)
    print(rule)
    for i, ((name, _, _), median, values, peak_runs) in enumerate(zip(commands, medians, figures, peaks)):
        if i in failures:
            print("| %s | %s | %s |" % (" | ".join("—" for _ in peers), name, failures[i]))
            continue
        ratios = []
        for p in peers:
            if i == p:
                ratios.append("peer")
            elif i < args.peers or (first_without_peer is not None and i >= first_without_peer):
                ratios.append("—")
            else:
                cpu = "%.1f×" % (cpu_medians[p] / cpu_medians[i]) if cpu_medians[i] > 0 else "—"
                ratios.append("%.1f× (%s)" % (medians[p] / median, cpu))
        line = "| %s | %s | %.4g | %.4g–%.4g | %.3f | %.1f |" % (
            " | ".join(ratios), name, median, min(values), max(values), cpu_medians[i],
            statistics.median(peak_runs) / 1024)
        if args.size:
            line += " %.2f |" % (statistics.median(peak_runs) * 1024 / args.size)
        print(line)


if __name__ == "__main__":
    main()
