#!/bin/bash
# The installed package, as a daemon writer outside the tree uses it: installs the build into a
# temporary prefix, moves the prefix (so that nothing can lean on where it was installed), builds
# samples/own-daemon with CMake and a C daemon with pkg-config against it, and drives the daemons
# with the installed vesk-host --daemon. Every installed program and library must find what it
# loads in the prefix or the system's folders, never in the build tree.
#
#   package_test.sh BUILD_DIR SOURCE_DIR C_COMPILER CXX_COMPILER
set -u

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
cc=$3
cxx=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs a command, keeping its output in $work/out and $work/err; fails the test on a non-zero exit.
run() {
    "$@" >"$work/out" 2>"$work/err"
    local status=$?
    if [ "$status" -ne 0 ]; then
        fail "$* exited with status $status"
        cat "$work/out" "$work/err"
        return 1
    fi
}

run cmake --install "$build" --prefix "$work/staged" || exit 1
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

# Run paths: relative to the file itself, or Debian's platform library folder; nothing else.
for file in "$prefix"/bin/* "$prefix"/lib/*.so; do
    runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p;s/.*(RPATH).*\[\(.*\)\]/\1/p')
    IFS=: read -ra entries <<<"$runpath"
    for entry in "${entries[@]}"; do
        # shellcheck disable=SC2016 # the run path's own $ORIGIN, not a shell variable
        case $entry in
            '$ORIGIN/../lib' | /usr/lib/x86_64-linux-gnu/android) ;;
            *) fail "${file#"$prefix"/} has the run path entry $entry" ;;
        esac
    done
done

# The one version: the tools' header, which the package's CMake and pkg-config files take.
version=$(sed -n 's/.*kToolsVersion\[\] = "\(.*\)";/\1/p' "$source/tools/common/include/VeskToolsVersion.h")
[ -n "$version" ] || fail "no version in tools/common/include/VeskToolsVersion.h"
if run "$prefix/bin/vesk-host" --version && [ "$(cat "$work/out")" != "vesk-host $version" ]; then
    fail "vesk-host --version says '$(cat "$work/out")', the package is $version"
fi

# The out-of-tree project, with find_package(libveskservice 1.0 CONFIG REQUIRED).
project=$prefix/share/libveskservice/samples/own-daemon
run cmake -S "$project" -B "$work/daemon" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" &&
    run cmake --build "$work/daemon" || exit 1

# A version the package does not offer is refused.
mkdir -p "$work/newer"
cat >"$work/newer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(newer LANGUAGES C)
find_package(libveskservice 2.0 CONFIG REQUIRED)
CMAKE
if cmake -S "$work/newer" -B "$work/newer/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" >/dev/null 2>&1; then
    fail "find_package(libveskservice 2.0) accepted the package of version $version"
fi

# pkg-config: the version, and a C daemon built with its flags alone.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
if run pkg-config --modversion libveskservice && [ "$(cat "$work/out")" != "$version" ]; then
    fail "pkg-config says version '$(cat "$work/out")', the package is $version"
fi
# shellcheck disable=SC2046
run "$cc" -o "$work/pc_daemon" "$project/my_c_daemon.c" $(pkg-config --cflags --libs libveskservice)

# Each daemon under the installed vesk-host receives the requests that vesk-host's own simulated
# daemon receives for the same client steps; every object loaded comes from the prefix or the
# system, never the build tree.
samples=$prefix/share/libveskservice/samples
client_steps="apply $samples/trace.mask $samples/metrics.metric $samples/custom-mask.cfg
start
dump from the package test"
printf 'register dm0\n%s\n' "$client_steps" >"$work/own.scenario"
printf '%s\n' "$client_steps" >"$work/client.scenario"

requests() { grep '"event":"request"' "$1"; }

LD_DEBUG=libs,files run "$prefix/bin/vesk-host" --json "$work/own.scenario" || exit 1
requests "$work/out" >"$work/expected"
grep -q "$build/" "$work/err" &&
    fail "the installed vesk-host looked into the build tree: $(grep -m1 "$build/" "$work/err")"
grep -q "calling init: $prefix/bin/../lib/libveskservice.so$" "$work/err" ||
    fail "the installed vesk-host did not load the installed library"
[ -s "$work/expected" ] || fail "the ordinary run received no request"

for daemon in "$work/daemon/my_daemon" "$work/daemon/my_c_daemon" "$work/pc_daemon"; do
    name=${daemon#"$work"/}
    LD_DEBUG=libs,files "$prefix/bin/vesk-host" --json --verbose --strict --daemon "$daemon" \
        "$work/client.scenario" >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" -ne 0 ]; then
        fail "$name under vesk-host --daemon exited with status $status"
        grep -v '^ *[0-9]*:' "$work/err"
        continue
    fi
    requests "$work/out" >"$work/got"
    diff -u "$work/expected" "$work/got" >/dev/null ||
        fail "$name received other requests than vesk-host's own daemon: $(diff "$work/expected" "$work/got" | head -5)"
    grep -q '"tag":"my_\(c_\)\{0,1\}daemon"' "$work/out" ||
        fail "$name: its own log lines are not among the events"
    # LD_DEBUG names every folder searched and every object loaded, in every process of the run.
    grep -q "$build/" "$work/err" &&
        fail "$name looked into the build tree: $(grep -m1 "$build/" "$work/err")"
    loaded=$(sed -n 's/.*calling init: //p' "$work/err" | xargs -r realpath -m)
    for file in lib/libvesk_host_client.so lib/libveskservice.so lib/libhidlbase_host.so; do
        grep -qx "$(realpath -m "$prefix/$file")" <<<"$loaded" ||
            fail "$name did not load the installed $file"
    done
done

# The project's own scenario, as its README line runs it: its paths start at its folder.
if run "$prefix/bin/vesk-host" --strict --daemon "$work/daemon/my_daemon" \
    "$project/my_daemon.scenario" &&
    ! grep -q "^  status        startModemLogging: 0$" "$work/out"; then
    fail "my_daemon.scenario did not run whole: $(tail -3 "$work/out")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "package: ok"
