#!/usr/bin/env bash
# run.sh BUILD_DIR APP_SOURCE_DIR CMAKE CXX MAKE_PROGRAM
set -euo pipefail
build=$1 app=$2 cmake=$3 cxx=$4 make=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
libdir=$(dirname "$(find "$prefix" -name 'libVeskCore.so' | head -n 1)")
for f in "$prefix/include/VeskCore/statjob.h" "$prefix/include/VeskCore/veskcore_export.h" \
         "$prefix/include/VeskGui/applicationlauncherjob.h" "$prefix/include/Brix5WindowSystem/zwindowsystem.h" \
         "$libdir/libexec/brix5/veskexec" \
         "$libdir/plugins/brix5/vesk/vesk_file.so" "$libdir/libexec/brix5/veskslave5" \
         "$prefix/bin/vesk" "$libdir/plugins/vesk/vesk_gui_commands.so" \
         "$libdir/cmake/VeskCore/VeskCoreConfigVersion.cmake" "$libdir/pkgconfig/VeskCore.pc"; do
    [ -e "$f" ] || { echo "not installed: $f"; exit 1; }
done
# Every library comes with its headers, CMake package and pkg-config file.
for lib in "$libdir"/lib*.so; do
    name=$(basename "$lib" .so); name=${name#lib}
    for f in "$prefix/include/$name" "$libdir/cmake/$name/${name}Config.cmake" "$libdir/pkgconfig/$name.pc"; do
        [ -e "$f" ] || { echo "not installed for $name: $f"; exit 1; }
    done
done
if find "$prefix/include" -name '*_p.h' | grep -q .; then
    echo "private headers installed:"; find "$prefix/include" -name '*_p.h'; exit 1
fi

"$cmake" -S "$app" -B "$work/app-build" -G Ninja -DCMAKE_MAKE_PROGRAM="$make" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$work/app-build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# The same program through pkg-config alone.
PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --exists VeskCore
# shellcheck disable=SC2046
"$cxx" -std=c++17 -fPIC "$app/main.cpp" -o "$work/app-pc" \
    $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs VeskCore) -Wl,-rpath,"$libdir"

mkdir -p "$work/folder/sub" "$work/runtime"
chmod 700 "$work/runtime"
printf 'a' >"$work/folder/one.txt"
printf 'b' >"$work/folder/two.txt"
expected=$(printf 'dir 1\none.txt\nsub\ntwo.txt')

# Nothing points the application at the tree or the prefix: it finds the
# launcher and the worker from the installed library alone.
run() {
    env -u QT_PLUGIN_PATH -u LD_LIBRARY_PATH PATH=/usr/bin:/bin \
        XDG_RUNTIME_DIR="$work/runtime" HOME="$work" QT_QPA_PLATFORM=offscreen "$@"
}
for program in "$work/app-build/vesk-installed-app" "$work/app-pc"; do
    for threads in 1 0; do
        out=$(VESK_ENABLE_WORKER_THREADS=$threads run "$program" "$work/folder") || {
            echo "$program failed (worker threads: $threads): $out"; exit 1; }
        if [ "$out" != "$expected" ]; then
            echo "$program (worker threads: $threads) printed:"; echo "$out"; exit 1
        fi
    done
done
# The client: a file command on the core library alone, and the module of
# the commands that use the gui libraries, found from the program's place.
out=$(run "$prefix/bin/vesk" stat "$work/folder/one.txt") || { echo "installed vesk failed: $out"; exit 1; }
printf '%s\n' "$out" | grep -qx 'name: one.txt' || { echo "installed vesk stat printed:"; echo "$out"; exit 1; }
usage=$(run "$prefix/bin/vesk" 2>&1 >/dev/null || true)
if ! printf '%s\n' "$usage" | grep -q '^  open ' || printf '%s\n' "$usage" | grep -q 'gui libraries are missing'; then
    echo "installed vesk lists no gui commands:"; echo "$usage"; exit 1
fi
# The gui libraries: an application launched by its desktop file, which
# gets its file, and a shell command.
guiapp=$(dirname "$app")/guiapp
"$cmake" -S "$guiapp" -B "$work/guiapp-build" -G Ninja -DCMAKE_MAKE_PROGRAM="$make" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$work/guiconfigure.log" 2>&1 \
    || { cat "$work/guiconfigure.log"; exit 1; }
"$cmake" --build "$work/guiapp-build" >"$work/guibuild.log" 2>&1 || { cat "$work/guibuild.log"; exit 1; }
printf '#!/bin/sh\necho "$@" > "%s/app-ran"\n' "$work" >"$work/recorder"
chmod 700 "$work/recorder"
mkdir -p "$work/share/applications"
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%f\n' "$work/recorder" >"$work/share/applications/recorder.desktop"
printf 'x' >"$work/folder/opened.txt"
out=$(XDG_DATA_HOME="$work/share" run "$work/guiapp-build/vesk-installed-guiapp" "$work/share/applications/recorder.desktop" \
    "touch '$work/command-ran'" "$work/folder/opened.txt") || { echo "gui application failed: $out"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" = 2 ] || { echo "gui application printed:"; echo "$out"; exit 1; }
for _ in $(seq 100); do [ -e "$work/app-ran" ] && [ -e "$work/command-ran" ] && break; sleep 0.1; done
[ "$(cat "$work/app-ran" 2>/dev/null)" = "$work/folder/opened.txt" ] || { echo "the application did not get its file"; exit 1; }
[ -e "$work/command-ran" ] || { echo "the command did not run"; exit 1; }
# The widgets library: a URL requester, and a move that the clipboard
# follows once the library is loaded.
widgetsapp=$(dirname "$app")/widgetsapp
"$cmake" -S "$widgetsapp" -B "$work/widgetsapp-build" -G Ninja -DCMAKE_MAKE_PROGRAM="$make" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$work/widgetsconfigure.log" 2>&1 \
    || { cat "$work/widgetsconfigure.log"; exit 1; }
"$cmake" --build "$work/widgetsapp-build" >"$work/widgetsbuild.log" 2>&1 || { cat "$work/widgetsbuild.log"; exit 1; }
mkdir -p "$work/moved-into"
printf 'm' >"$work/folder/moved.txt"
out=$(run "$work/widgetsapp-build/vesk-installed-widgetsapp" "$work/folder/moved.txt" "$work/moved-into") \
    || { echo "widgets application failed: $out"; exit 1; }
expected=$(printf 'file://%s\nfile://%s' "$work/moved-into" "$work/moved-into/moved.txt")
[ "$out" = "$expected" ] || { echo "widgets application printed:"; echo "$out"; exit 1; }
[ -e "$work/moved-into/moved.txt" ] || { echo "the file was not moved"; exit 1; }
echo "installed Vesk: find_package and pkg-config builds ran in both worker modes; the gui libraries launch; the widgets library follows a move on the clipboard"
