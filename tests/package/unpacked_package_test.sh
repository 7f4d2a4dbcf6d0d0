#!/usr/bin/env bash
# Packs this build as the Debian package, unpacks it into a scratch root with
# dpkg -x (nothing is installed into the machine) and runs both programs from
# there: velmora-check --help and read on a saved page, and the window,
# offscreen, for a few seconds. Checks too what the package must hold: the
# programs and their companions in lib/velmora, a valid menu entry and
# metainfo, the icons, manual pages that render without warnings, completion
# for bash and zsh that knows every command, the copyright file.
#   unpacked_package_test.sh BUILD_DIR CPACK SAVED_PAGE EXPECTED_READING
set -euo pipefail
build="$1"
cpack="$2"
page="$3"
expected="$4"

scratch="$(mktemp -d)"
window=""
cleanup() {
  if [ -n "$window" ]; then
    kill "$window" 2>/dev/null || true
    wait "$window" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
started=$SECONDS

# Not compressed, unlike the package a seller gets: the sanitizer build's
# programs are large, and xz would take most of the test's time on them.
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" \
     -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAILED: cpack could not make the package" >&2
  exit 1
fi
deb="$(ls "$scratch"/out/velmora_*.deb)"
echo "packed $(basename "$deb") in $((SECONDS - started)) s"

# Dependencies come from dpkg-shlibdeps: the libraries the programs link.
depends="$(dpkg-deb --field "$deb" Depends)"
for library in libqt6widgets6 libcurl4 libre2 qt6-qpa-plugins; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

contents="$(dpkg-deb --contents "$deb" | awk '{print $6}')"
for path in \
  ./usr/bin/velmora \
  ./usr/bin/velmora-check \
  ./usr/lib/velmora/libvelmora_rank_chart.so \
  ./usr/lib/velmora/libvelmora_browser_engine.so \
  ./usr/lib/velmora/CCleaner.exe \
  ./usr/share/applications/org.velmora.Velmora.desktop \
  ./usr/share/metainfo/org.velmora.Velmora.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/org.velmora.Velmora.svg \
  ./usr/share/icons/hicolor/48x48/apps/org.velmora.Velmora.png \
  ./usr/share/icons/hicolor/128x128/apps/org.velmora.Velmora.png \
  ./usr/share/icons/hicolor/256x256/apps/org.velmora.Velmora.png \
  ./usr/share/man/man1/velmora.1.gz \
  ./usr/share/man/man1/velmora-check.1.gz \
  ./usr/share/bash-completion/completions/velmora-check \
  ./usr/share/zsh/vendor-completions/_velmora-check \
  ./usr/share/doc/velmora/copyright \
  ./usr/share/doc/velmora/changelog.gz; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
share="$root/usr/share"

desktop-file-validate "$share/applications/org.velmora.Velmora.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$share/metainfo/org.velmora.Velmora.metainfo.xml" \
  >"$scratch/appstream.log" 2>&1 || { cat "$scratch/appstream.log" >&2; fail "appstreamcli validate"; }

for page_file in velmora.1.gz velmora-check.1.gz; do
  # As lintian reads them: any warning of groff's is a fault of the page.
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$share/man/man1/$page_file" 2>&1 >/dev/null)" || fail "man cannot render $page_file"
  [ -z "$warnings" ] || fail "$page_file renders with warnings: $warnings"
done

bash -n "$share/bash-completion/completions/velmora-check" || fail "bash completion syntax"
zsh -n "$share/zsh/vendor-completions/_velmora-check" || fail "zsh completion syntax"

# Both programs run from the unpacked tree, in a home of their own with no proxy.
home="$scratch/home"
mkdir -p "$home"
# env runs the program in its own process (exec), so $! of one started in the
# background is the program itself, which the clean-up can end.
run=(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u VELMORA_STORE -u VELMORA_COOKIE_JAR
     -u VELMORA_CONFIG_DIR -u VELMORA_BROWSER_ENGINE -u http_proxy -u https_proxy
     -u all_proxy HOME="$home" QT_QPA_PLATFORM=offscreen)
check="$root/usr/bin/velmora-check"

help="$("${run[@]}" "$check" --help)" || fail "velmora-check --help exited $?"
[[ "$help" == "usage: velmora-check "* ]] || fail "velmora-check --help printed: ${help:0:200}"
# Every command of the help's usage lines completes in both shells.
for command in $(sed -n 's/^\(usage:\)\? *velmora-check \([a-z]\+\).*/\2/p' <<<"$help" | sort -u); do
  grep -q "^ *local commands=.*\b$command\b" "$share/bash-completion/completions/velmora-check" ||
    fail "bash completion lacks the command $command"
  grep -q "'$command:" "$share/zsh/vendor-completions/_velmora-check" ||
    fail "zsh completion lacks the command $command"
done

reading="$("${run[@]}" "$check" read "$page")" || fail "velmora-check read exited $?"
[ "$reading" = "$(cat "$expected")" ] || fail "velmora-check read printed:
$reading"

# The window, offscreen, for a few seconds; nothing may appear in the tree.
before="$(cd "$root" && find . -printf '%p %s %m\n' | sort)"
"${run[@]}" "$root/usr/bin/velmora" >"$scratch/window.log" 2>&1 &
window=$!
sleep 3
if kill -0 "$window" 2>/dev/null; then
  kill "$window"
  wait "$window" 2>/dev/null || true
else
  wait "$window" && status=0 || status=$?
  cat "$scratch/window.log" >&2
  fail "the window ended within 3 s (exit $status)"
fi
window=""
after="$(cd "$root" && find . -printf '%p %s %m\n' | sort)"
[ "$before" = "$after" ] || fail "the window wrote into its installed tree:
$(diff <(echo "$before") <(echo "$after") || true)"
[ ! -e "$home/.local/share/velmora/CCleaner.exe" ] ||
  fail "the window wrote a cleaner although the installed one was there"

# Without the installed cleaner, the window writes one to the data folder,
# never beside itself.
rm "$root/usr/lib/velmora/CCleaner.exe"
"${run[@]}" VELMORA_STARTUP_PROBE=1 "$root/usr/bin/velmora" >"$scratch/probe.log" 2>&1 ||
  { cat "$scratch/probe.log" >&2; fail "the window did not start and quit cleanly"; }
[ -x "$home/.local/share/velmora/CCleaner.exe" ] ||
  fail "no cleaner in the data folder: $(ls -la "$home/.local/share/velmora" 2>&1)"
[ ! -e "$root/usr/bin/CCleaner.exe" ] || fail "the window wrote its cleaner beside itself"

echo "the unpacked package ran in $((SECONDS - started)) s"
if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
