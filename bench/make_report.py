"""Runs every performance measurement and writes the figures table of
bench/README.md. Called by `scripts/bench --report`.

Every comparison is like with like: the same clock on both sides (CPU time
against CPU time, wall against wall), the same work, in one run, and each
figure is the min / median / max of several repetitions."""
import json
import os
import platform
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT, BUILD = sys.argv[1], sys.argv[2]
BENCH = os.path.join(BUILD, 'bench')
# The host is shared: its load comes in bursts of seconds, and a burst slows
# every measurement taken during it. So no figure takes its repetitions one
# after the other. The quick measurements run once between each two long
# ones, the long ones a few times a round, over five rounds: a figure's
# spread is that of separate processes minutes apart, which is what a second
# run of the report meets.
ROUNDS = 5
REPETITIONS = 2  # of each long measurement, in each round
# The benchmarks the table shows.
PAGE_BENCHMARKS = ('UserPagePipeline|UserPageHandScan|PatternExtraction|'
                   'PatternOnUnterminatedBlocks|LaterMarkupReading')
PACED_WALK = 'KeywordWalk10PagesRealPauses'
STORE_BENCHMARKS = 'RecordOneCheck|OpenListAndChartOneTracked|CsvExportOfEverything'


def run(cmd, **kwargs):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kwargs).stdout


def spread(values):
    values = sorted(values)
    return values[0], statistics.median(values), values[-1]


def fmt(values, unit='', digits=2):
    low, mid, high = spread(values)
    return f'{mid:.{digits}f}{unit} ({low:.{digits}f}–{high:.{digits}f})'


def ratio(a, b):
    """The median ratio of paired repetitions, with its spread."""
    return spread([x / y for x, y in zip(a, b)])


def fmt_ratio(a, b):
    low, mid, high = ratio(a, b)
    return f'{mid:.2f}x ({low:.2f}–{high:.2f})'


def merge(into, more):
    """Adds one process's lists of values, by name, to those of earlier ones."""
    for name, values in more.items():
        into.setdefault(name, []).extend(values)


def google_benchmarks(program, benchmark_filter, repetitions=1):
    """One process's repetitions of the benchmarks of `program`, by name."""
    out = run([os.path.join(BENCH, program), '--benchmark_format=json',
               f'--benchmark_repetitions={repetitions}', f'--benchmark_filter={benchmark_filter}'])
    runs = {}
    for b in json.loads(out)['benchmarks']:
        if b.get('run_type') == 'iteration':
            runs.setdefault(b['run_name'].split('/')[0], []).append(b)
    return runs


def cpu_us(runs, name):
    return [b['cpu_time'] * {'us': 1, 'ms': 1000, 'ns': 1e-3}[b['time_unit']] for b in runs[name]]


def python_pipeline(page):
    out = run([sys.executable, os.path.join(ROOT, 'bench', 'python_pipeline.py'), page]).split()
    return {'python': [float(out[1]) * 1000]}  # microseconds, CPU


class DemoMarket:
    def __enter__(self):
        self.proc = subprocess.Popen([os.path.join(BUILD, 'demo', 'velmora_demo_market')],
                                     stdout=subprocess.PIPE, text=True)
        self.port = self.proc.stdout.readline().strip().rsplit(':', 1)[1]
        return self

    def __exit__(self, *_):
        self.proc.terminate()
        self.proc.wait()


def child_cpu(cmd, env):
    """Whole-process CPU seconds and wall seconds of one child."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run(cmd, env=env)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), wall


def fetch_comparison(count=300):
    """Our fetch loop against the curl tool, both measured as whole processes,
    one after the other."""
    url = 'http://search.jd.com/Search?keyword=usb%20hub&enc=utf-8&page=1'
    with DemoMarket() as market:
        proxy = f'http://127.0.0.1:{market.port}'
        env = dict(os.environ, http_proxy=proxy)
        with tempfile.NamedTemporaryFile('w', suffix='.cfg') as config:
            for _ in range(count):
                config.write(f'url = "{url}"\noutput = "/dev/null"\n')
            config.flush()
            ours, _ = child_cpu([os.path.join(BENCH, 'velmora_fetch_loop'), url, str(count)], env)
            curl, _ = child_cpu(['curl', '-s', '--compressed', '-x', proxy, '-K', config.name], env)
    return {'ours': [ours * 1e6 / count], 'curl': [curl * 1e6 / count]}


class Xvfb:
    def __enter__(self):
        self.display = ':93'
        self.proc = subprocess.Popen(['Xvfb', self.display, '-screen', '0', '1280x800x24'],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        return self

    def __exit__(self, *_):
        self.proc.terminate()
        self.proc.wait()


def first_paint_ms(program, display):
    """From just before the process is started to its main window's first paint,
    as the program's own probe reports it (no polling)."""
    home = tempfile.mkdtemp()
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=home,
               VELMORA_STARTUP_PROBE='1')
    start = time.monotonic_ns()
    out = run([program], env=env)
    fields = dict(part.split('=') for part in out.split())
    return (int(fields['first_paint_monotonic_ns']) - start) / 1e6


def startup(x):
    """Ours and the minimal program one after the other, so drift touches both alike."""
    return {'ours': [first_paint_ms(os.path.join(BUILD, 'app', 'velmora'), x.display)],
            'minimal': [first_paint_ms(os.path.join(BENCH, 'velmora_minimal_qt_window'),
                                       x.display)]}


def each_value(out):
    """The values a measuring program prints after "each" on a line, by the
    line's name."""
    figures = {}
    for line in out.splitlines():
        parts = line.split()
        if 'each' in parts:
            name = line[:line.index(' min ')].strip()
            figures[name] = [float(v) for v in parts[parts.index('each') + 1:]]
    return figures


def window_walk(x, pages=5, walks=REPETITIONS):
    return each_value(run([os.path.join(BENCH, 'velmora_window_walk'),
                           os.path.join(BUILD, 'demo', 'velmora_demo_market'), str(pages),
                           str(walks)], env=dict(os.environ, DISPLAY=x.display)))


def engine_fetch(repetitions=REPETITIONS):
    return each_value(run([os.path.join(BENCH, 'velmora_engine_fetch'),
                           os.path.join(BUILD, 'demo', 'velmora_demo_market'), str(repetitions)],
                          env=dict(os.environ, QT_QPA_PLATFORM='offscreen')))


def event_loop_latency():
    out = run([os.path.join(BENCH, 'velmora_event_loop_latency')],
              env=dict(os.environ, QT_QPA_PLATFORM='offscreen'))
    return {name: [float(value)] for name, value in
            (part.split('=') for part in out.split()[1:])}


def main():
    b, store, py, fetch, start, walk, latency, engine = {}, {}, {}, {}, {}, {}, {}, {}
    with tempfile.NamedTemporaryFile(suffix='.html') as page, Xvfb() as x:
        run([os.path.join(BENCH, 'velmora_bench_dump_page'), page.name])
        long_measurements = [
            lambda: merge(store, google_benchmarks('velmora_store_bench', STORE_BENCHMARKS,
                                                   REPETITIONS)),
            lambda: merge(walk, window_walk(x)),
            lambda: merge(engine, engine_fetch()),
            lambda: merge(b, google_benchmarks('velmora_bench', PACED_WALK, REPETITIONS)),
        ]
        for _ in range(ROUNDS):
            for long_measurement in long_measurements:
                # Side by side: each pair of like figures in one stretch.
                merge(b, google_benchmarks('velmora_bench', PAGE_BENCHMARKS))
                merge(py, python_pipeline(page.name))
                merge(fetch, fetch_comparison())
                merge(start, startup(x))
                merge(latency, event_loop_latency())
                long_measurement()
    py = py['python']
    ours_fetch, curl_fetch = fetch['ours'], fetch['curl']
    ours_start, minimal_start = start['ours'], start['minimal']

    pipeline = cpu_us(b, 'UserPagePipeline')
    scan_same = cpu_us(b, 'UserPageHandScanSameWork')
    paced = b[PACED_WALK]
    rows = [
        ('User page (714 KB, 60 products): validate, parse, clean, match, rows; CPU',
         fmt(pipeline, ' us', 0)),
        ('Same page, hand-written scan doing the same work (same cleaning, match, rows); CPU',
         f'{fmt(scan_same, " us", 0)}; ours takes {fmt_ratio(pipeline, scan_same)} as long'),
        ('Same page, hand-written scan of the fields alone (no cleaning); CPU',
         fmt(cpu_us(b, 'UserPageHandScan'), ' us', 0)),
        ('Same page, Python pipeline (decode, re.finditer, re.sub); CPU',
         f'{fmt(py, " us", 0)}; ours is {fmt_ratio(py, pipeline)} faster'),
        ('Product pattern alone, 357 KB page, 60 products with tags stripped; CPU',
         fmt(cpu_us(b, 'PatternExtraction'), ' us', 0)),
        ('Hostile page: 357 KB of name blocks with no closing anchor; CPU',
         fmt(cpu_us(b, 'PatternOnUnterminatedBlocks'), ' us', 0) + ' (linear)'),
        ('Later markup reading, one real-shaped page; CPU',
         fmt(cpu_us(b, 'LaterMarkupReading'), ' us', 0)),
        ('FetchPage loop, gzip page via the demo proxy: CPU per request, whole process',
         fmt(ours_fetch, ' us', 0)),
        ('curl tool, same page, same proxy: CPU per request, whole process',
         f'{fmt(curl_fetch, " us", 0)}; ours is {fmt_ratio(ours_fetch, curl_fetch)} of it'),
        ('Start-up to the main window\'s first paint (Xvfb)', fmt(ours_start, ' ms', 1)),
        ('Minimal Qt Widgets program, one tab control, same probe',
         f'{fmt(minimal_start, " ms", 1)}; ours is {fmt_ratio(ours_start, minimal_start)} of it'),
        ('Real window, 5-page demo walk with real pauses: process CPU per user page',
         fmt(walk['cpu_ms_per_user_page (process)'], ' ms', 1)),
        ('Same walk: window thread CPU per user page',
         fmt(walk['cpu_ms_per_user_page (window)'], ' ms', 1)),
        ('Same walk: process CPU as a share of wall time',
         fmt(walk['cpu_percent_of_wall (process)'], ' %', 2)),
        ('Same walk: hand-offs from the worker to the window thread per user page',
         fmt(walk['hand_offs_per_user_page'])),
        ('Real window memory idle / peak during the walk',
         f'{fmt(walk["rss_idle_MiB"], " MiB", 0)} / '
         f'{fmt(walk["rss_peak_during_walk_MiB"], " MiB", 0)}'),
        ('10-page keyword walk, recording window, real pauses: CPU against wall',
         f'{fmt([r["walk_cpu_ms"] for r in paced], " ms", 0)} CPU in '
         f'{fmt([r["real_time"] / 1000 for r in paced], " s", 1)}'),
        ('Window event-loop lateness while a walk and a hot-word query run',
         f'p50 {fmt(latency["p50_ms"], " ms", 1)}, p99 {fmt(latency["p99_ms"], " ms", 1)}, '
         f'max {fmt(latency["max_ms"], " ms", 1)}, each the spread of whole runs'),
        ('Browser engine, one user page from the today-style demo (signed in, built by script, '
         'second half on scroll): wall', fmt(engine['engine_wall_ms_per_user_page'], ' ms', 0)),
        ('Same page through the engine: CPU summed over the program and the engine\'s processes',
         fmt(engine['engine_cpu_ms_per_user_page (all processes)'], ' ms', 0)),
        ('Plain fetch of the same catalogue page (both halves, server-rendered demo): wall / CPU',
         f'{fmt(engine["plain_wall_ms_per_user_page"], " ms")} / '
         f'{fmt(engine["plain_cpu_ms_per_user_page (process)"], " ms")}'),
        ('Browser engine loaded: extra memory (PSS) summed over all its processes',
         fmt(engine['engine_extra_pss_MiB (all processes)'], ' MiB', 0)),
        ('Check store: recording one check into 91,300 records; wall',
         fmt([r['real_time'] for r in store['RecordOneCheck']], ' us', 0)),
        ('Check store: open, list 50 tracked, chart one; wall',
         fmt([r['real_time'] for r in store['OpenListAndChartOneTracked']], ' ms', 1)),
        ('Check store: CSV export of 91,300 records; wall',
         fmt([r['real_time'] for r in store['CsvExportOfEverything']], ' ms', 0)),
        ('Check store: size with 91,300 records',
         f'{store["OpenListAndChartOneTracked"][0]["store_bytes"] / 2**20:.1f} MiB'),
    ]
    cpu = run(['sh', '-c', "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"]).strip()
    lines = [
        '# Performance figures',
        '',
        'Regenerate with `scripts/bench --report` (Release build; it rewrites this file).',
        f'Measured on {os.cpu_count()} cores of {cpu}, {platform.system()} '
        f'{platform.release()}, {time.strftime("%Y-%m-%d")}.',
        '',
        'Each figure is the median of the repetitions with (min–max) beside it; a ratio is',
        'the median of the ratios of paired repetitions. CPU is compared with CPU, wall',
        'with wall, and the same work on both sides. Every measurement runs in each of',
        f'{ROUNDS} rounds, one after the other over the whole report, in processes of its',
        'own; a quick one runs once between each two long ones, so that no figure\'s',
        'repetitions follow each other. A spread is thus that of separate processes minutes',
        'apart, not of one warm process. The machine is virtual and shared, and its load',
        'comes in bursts, so a figure may move with it; the ratios, measured side by side,',
        'move far less.',
        '',
        '| what | figure |',
        '|---|---|',
    ] + [f'| {what} | {figure} |' for what, figure in rows] + [
        '',
        '`scripts/bench` alone prints the raw Google Benchmark output.',
        '',
    ]
    with open(os.path.join(ROOT, 'bench', 'README.md'), 'w') as readme:
        readme.write('\n'.join(lines))
    print('\n'.join(lines))


if __name__ == '__main__':
    main()
