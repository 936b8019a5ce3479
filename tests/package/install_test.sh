#!/usr/bin/env bash
# Makes the Debian package from an already built tree, unpacks it into a throw-away root with
# dpkg -x, and runs the unpacked programs there: they must find their private libraries in the
# package (not in the build tree), and the package must depend on whatever else they link.
#
#   install_test.sh BUILD_DIR VERSION [CPACK]
set -euo pipefail
usage="usage: install_test.sh BUILD_DIR VERSION [CPACK]"
build_dir=$(cd "${1:?$usage}" && pwd)
version=${2:?$usage}
cpack=${3:-cpack}
work=$(mktemp -d /tmp/orvane-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! "$cpack" --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
debs=("$work"/out/orvane_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: no single package: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
root=$work/root
dpkg -x "$deb" "$root"

sample=usr/share/doc/orvane/examples/sample-journal.jsonl
for file in usr/bin/orvane usr/bin/orvane-sim usr/share/man/man1/orvane.1 \
  usr/share/doc/orvane/orvane.toml.example usr/share/doc/orvane/README.md "$sample" \
  usr/share/bash-completion/completions/orvane usr/share/zsh/vendor-completions/_orvane \
  usr/share/fish/vendor_completions.d/orvane.fish; do
  [[ -f $root/$file ]] || fail "the package lacks /$file"
done

# Nothing from the caller's environment may steer the loader.
program_env=(env -u LD_LIBRARY_PATH -u LD_PRELOAD)

depends=$(dpkg-deb -f "$deb" Depends)
# The package names alone, one per line: "libfoo1 (>= 1.2), libbar | libbaz" gives three lines.
depend_names=$(tr ',|' '\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g' | sed '/^$/d')

for binary in "$root"/usr/bin/* "$root"/usr/lib/orvane/*.so; do
  name=${binary#"$root"}
  runpath=$(readelf -d "$binary" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
  case $runpath in
    *"$build_dir"*) fail "$name keeps a path into the build tree: $runpath" ;;
  esac
  resolved=$("${program_env[@]}" ldd "$binary")
  if grep -q 'not found' <<<"$resolved"; then
    fail "$name has unresolved libraries: $(grep 'not found' <<<"$resolved")"
  fi
  # Each library it names itself (not those its libraries pull in): a private one comes from
  # inside the unpacked package, any other from a Debian package that Depends names.
  while read -r needed; do
    path=$(awk -v lib="$needed" '$1 == lib && $2 == "=>" { print $3 }' <<<"$resolved")
    [[ $path == /* ]] || continue
    if [[ $needed == liborvane_* ]]; then
      [[ $(realpath "$path") == "$root"/usr/lib/orvane/* ]] || fail "$name loads $needed from $path"
      continue
    fi
    # With merged /usr a library may be registered under either spelling of its path.
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null ||
      dpkg -S "${path#/usr}" 2>/dev/null || true)
    owner=${owner%%[:,]*}
    [[ -n $owner ]] || continue  # not from a package (none on a Debian system)
    # The library's shlibs entry may name a virtual package that its owner provides.
    provided=$(dpkg-query -W -f='${Provides}' "$owner" | tr ',' '\n' |
      sed 's/(.*)//; s/[[:space:]]//g')
    grep -qxF -f <(printf '%s\n%s\n' "$owner" "$provided" | sed '/^$/d') <<<"$depend_names" ||
      fail "$name links $needed from $owner, which Depends lacks: $depends"
  done < <(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done

expect_output() {
  local what=$1 expected=$2
  shift 2
  local out status=0
  out=$("${program_env[@]}" "$@" 2>&1) || status=$?
  [[ $status -eq 0 ]] || fail "$what exited with $status: $out"
  [[ $out == *"$expected"* ]] || fail "$what printed no '$expected': $out"
}
expect_output "orvane --version" "orvane $version " "$root/usr/bin/orvane" --version
expect_output "orvane --help" "Usage: orvane" "$root/usr/bin/orvane" --help
expect_output "orvane-sim --help" "Usage:" "$root/usr/bin/orvane-sim" --help

# The sample journal replays from the package, with no server: in a pseudo-terminal (script),
# quit with q once the replay had time to finish.
printf '[agent]\n[display]\naudio_alerts = false\nmax_alerts = 5000\n' >"$work/orvane.toml"
replay_status=0
(sleep 4; printf q) | "${program_env[@]}" TERM=xterm script -qfec \
  "$root/usr/bin/orvane --config $work/orvane.toml --replay $root/$sample --speed max" \
  "$work/replay.out" >/dev/null 2>&1 || replay_status=$?
[[ $replay_status -eq 0 ]] || fail "the sample replay exited with $replay_status"
grep -q "replay finished" "$work/replay.out" ||
  fail "the sample replay never finished: $(tail -c 2000 "$work/replay.out")"
grep -q "2500 alerts" "$work/replay.out" || fail "the sample replay drew fewer than 2500 alerts"

if ((failures > 0)); then
  echo "$failures failure(s); package contents:" >&2
  dpkg-deb -c "$deb" >&2
  exit 1
fi
echo "ok: $(basename "$deb"), Depends: $depends"
