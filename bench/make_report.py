"""Runs every performance measurement and writes the figures table of
bench/README.md. Called by `scripts/bench --report`."""
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT, BUILD = sys.argv[1], sys.argv[2]
BENCH = os.path.join(BUILD, 'bench')


def run(cmd, **kwargs):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kwargs).stdout


def google_benchmarks():
    out = run([os.path.join(BENCH, 'velmora_bench'), '--benchmark_format=json'])
    return {b['name'].split('/')[0]: b for b in json.loads(out)['benchmarks']}


def python_pipeline():
    with tempfile.NamedTemporaryFile(suffix='.html') as page:
        run([os.path.join(BENCH, 'velmora_bench_dump_page'), page.name])
        out = run([sys.executable, os.path.join(ROOT, 'bench', 'python_pipeline.py'), page.name])
    return float(out.split()[1])


class DemoMarket:
    def __enter__(self):
        self.proc = subprocess.Popen([os.path.join(BUILD, 'demo', 'velmora_demo_market')],
                                     stdout=subprocess.PIPE, text=True)
        self.port = self.proc.stdout.readline().strip().rsplit(':', 1)[1]
        return self

    def __exit__(self, *_):
        self.proc.terminate()
        self.proc.wait()


def fetch_comparison(count=300):
    url = 'http://search.jd.com/Search?keyword=usb%20hub&enc=utf-8&page=1'
    with DemoMarket() as market:
        proxy = f'http://127.0.0.1:{market.port}'
        env = dict(os.environ, http_proxy=proxy)
        ours = run([os.path.join(BENCH, 'velmora_fetch_loop'), url, str(count)], env=env)
        fields = dict(part.split('=') for part in ours.split()[1:])
        with tempfile.NamedTemporaryFile('w', suffix='.cfg') as config:
            for _ in range(count):
                config.write(f'url = "{url}"\noutput = "/dev/null"\n')
            config.flush()
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            run(['curl', '-s', '--compressed', '-x', proxy, '-K', config.name])
            wall = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return (float(fields['requests_per_s']), float(fields['cpu_us_per_request']),
            count / wall, cpu * 1e6 / count)


def startup_ms(runs=5):
    display = ':93'
    xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', '1280x800x24'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    times = []
    try:
        for _ in range(runs):
            home = tempfile.mkdtemp()
            env = dict(os.environ, DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=home)
            start = time.perf_counter()
            app = subprocess.Popen([os.path.join(BUILD, 'app', 'velmora')], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            run(['xdotool', 'search', '--sync', '--onlyvisible', '--name', 'Velmora'], env=env)
            times.append((time.perf_counter() - start) * 1000)
            app.terminate()
            app.wait()
    finally:
        xvfb.terminate()
        xvfb.wait()
    return statistics.median(times)


def event_loop_latency():
    out = run([os.path.join(BENCH, 'velmora_event_loop_latency')],
              env=dict(os.environ, QT_QPA_PLATFORM='offscreen'))
    return dict(part.split('=') for part in out.split()[1:])


def main():
    b = google_benchmarks()
    py = python_pipeline()
    ours_rps, ours_cpu, curl_rps, curl_cpu = fetch_comparison()
    start = startup_ms()
    latency = event_loop_latency()
    us = lambda name: b[name]['cpu_time']  # microseconds for the page benchmarks
    pipeline_ms = us('UserPagePipeline') / 1000
    scan_ms = us('UserPageHandScan') / 1000
    walk = b['KeywordWalk50PagesNoPauses']
    paced = b['KeywordWalk10PagesRealPauses']
    rows = [
        ('User page (714 KB, 60 products): validate, parse, clean, match, rows',
         f'{pipeline_ms:.2f} ms'),
        ('Same page, hand-written substring scan (the physical limit)',
         f'{scan_ms:.2f} ms (ours takes {pipeline_ms / scan_ms:.1f}x as long)'),
        ('Same page, Python pipeline (decode, re.finditer, re.sub)',
         f'{py:.2f} ms (ours is {py / pipeline_ms:.1f}x faster)'),
        ('Product pattern alone, 357 KB page, 60 products with tags stripped',
         f'{us("PatternExtraction") / 1000:.2f} ms'),
        ('Hostile page: 357 KB of name blocks with no closing anchor',
         f'{us("PatternOnUnterminatedBlocks") / 1000:.2f} ms (linear)'),
        ('FetchPage, gzip result page via the demo proxy on loopback',
         f'{ours_rps:.0f} requests/s, {ours_cpu:.0f} us CPU per request'),
        ('curl command-line tool, same page, same proxy, one process',
         f'{curl_rps:.0f} requests/s, {curl_cpu:.0f} us CPU per request'),
        ('50-page keyword walk, pauses off: CPU / wall per user page',
         f'{walk["cpu_ms_per_user_page"]:.2f} ms / {walk["wall_ms_per_user_page"] * 1000:.2f} ms'),
        ('Connections opened per walk', f'{walk["connections_per_walk"]:.0f}'),
        ('Peak memory of the process during the 50-page walks', f'{walk["peak_MiB"]:.0f} MiB'),
        ('10-page keyword walk with real pauses: CPU against wall time',
         f'{paced["walk_cpu_ms"]:.0f} ms CPU in {paced["real_time"] / 1000:.1f} s'),
        ('One 1500 ms pause on a worker: CPU time',
         f'{b["WorkerPause1500ms"]["cpu_ms"]:.2f} ms'),
        ('Start-up to the main window shown (Xvfb, median of 5)', f'{start:.0f} ms'),
        ('Window event-loop lateness while a walk and a hot-word query run',
         f'p50 {float(latency["p50_ms"]):.1f} ms, p99 {float(latency["p99_ms"]):.1f} ms, '
         f'max {float(latency["max_ms"]):.1f} ms'),
    ]
    cpu = run(['sh', '-c', "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"]).strip()
    lines = [
        '# Performance figures',
        '',
        'Regenerate with `scripts/bench --report` (Release build; it rewrites this file).',
        f'Measured on {os.cpu_count()} cores of {cpu}, {time.strftime("%Y-%m-%d")}.',
        '',
        '| what | figure |',
        '|---|---|',
    ] + [f'| {what} | {figure} |' for what, figure in rows] + [
        '',
        'Single figures, not a distribution: other load on the machine moves them by tens of',
        'percent. `scripts/bench` alone prints the raw Google Benchmark output.',
        '',
    ]
    with open(os.path.join(ROOT, 'bench', 'README.md'), 'w') as readme:
        readme.write('\n'.join(lines))
    print('\n'.join(lines))


if __name__ == '__main__':
    main()
