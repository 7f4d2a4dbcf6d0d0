"""The same user-page processing in Python, as a yardstick: decode, find the
product blocks, clean titles and links, match, build rows."""
import re
import sys
import time

PRODUCT = re.compile(
    r'<div class="p-name">[\s\S]*?<a[\s\S]*?href="([\s\S]*?)"[\s\S]*?>([\s\S]*?)</a>',
    re.IGNORECASE | re.MULTILINE)
TAGS = re.compile(r'<.*?>|</.*?>', re.IGNORECASE | re.MULTILINE)


def process(raw, condition):
    text = raw.decode('utf-8', errors='replace')
    rows = []
    found = None
    for position, match in enumerate(PRODUCT.finditer(text), 1):
        title = TAGS.sub('', match.group(2).replace('\t', ''))
        link = TAGS.sub('', match.group(1))
        if found is None and condition and condition in title:
            found = position
        rows.append((str(position), title, link))
    return rows, found


def main():
    raw = open(sys.argv[1], 'rb').read()
    runs = 100
    # CPU time, as the C++ benchmarks report, and wall time beside it.
    cpu_start, wall_start = time.process_time(), time.perf_counter()
    for _ in range(runs):
        rows, _ = process(raw, '不在页上')
    cpu_ms = (time.process_time() - cpu_start) / runs * 1000
    wall_ms = (time.perf_counter() - wall_start) / runs * 1000
    print(f'PythonPipeline {cpu_ms:.3f} ms CPU {wall_ms:.3f} ms wall per user page '
          f'({len(raw) / 1024:.0f} KB, {len(rows)} products)')


if __name__ == '__main__':
    main()
