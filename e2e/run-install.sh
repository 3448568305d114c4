#!/usr/bin/env bash
# Black-box test of installing Orvik: `cmake --install` into a scratch root
# (DESTDIR) for two prefixes, and the .deb that CPack builds, unpacked with
# `dpkg -x`. Each tree must hold the program, the desktop entry, the icons,
# the AppStream metainfo and the man page where the desktop entry and the
# hicolor icon theme expect them, and the desktop tools must accept them.
# ORVIK_BUILD_DIR picks the build (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

source e2e/build.sh
for tool in desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps cpack identify groff; do
  if ! command -v "$tool" >/dev/null; then
    echo "run-install: $tool is missing; run 'make setup'" >&2
    exit 1
  fi
done
if [[ ! -f $build_dir/CPackConfig.cmake ]]; then
  echo "run-install: $build_dir is not built; build first" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvik-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
check() {
  local what=$1
  shift
  local output
  if output=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok - $what"
  else
    failed=$((failed + 1))
    echo "not ok - $what"
    [[ -z $output ]] || sed 's/^/#   /' <<<"$output"
  fi
}

# The value of one key of the desktop entry's main group.
entry_value() {
  sed -n "s/^$2=//p" "$1" | head -n 1
}

is_executable() { [[ -f $1 && -x $1 ]]; }
has_file() { [[ -f $1 && -s $1 ]]; }
png_of_size() {
  local size
  size=$(identify -format '%m %wx%h' "$1")
  [[ $size == "PNG $2x$2" ]] || { echo "$1 is $size, not PNG $2x$2"; return 1; }
}
version_is() {
  local text
  text=$("$1" --version)
  [[ $text == "orvik 1.0.0" ]] || { echo "--version printed '$text'"; return 1; }
}
man_page_renders() {
  # -ww: every warning; -z: no output, only the check.
  local warnings
  warnings=$(groff -man -ww -z "$1" 2>&1)
  [[ -z $warnings ]] || { echo "$warnings"; return 1; }
  grep -q '^\.SH FILES' "$1" && grep -q '^\.SH ENVIRONMENT' "$1" && grep -q 'mcpServers' "$1"
}
# Exec= names the program on PATH, which the prefix's bin folder provides.
exec_is_installed() {
  local program
  program=$(entry_value "$1" Exec)
  program=${program%% *}
  [[ $program != */* && -x $2/bin/$program ]] || { echo "Exec=$program is not $2/bin/$program"; return 1; }
}
# Icon= names a theme icon: the hicolor theme must hold it at every size shipped.
icon_is_themed() {
  local icon
  icon=$(entry_value "$1" Icon)
  [[ $icon != */* ]] || { echo "Icon=$icon is a path, not a theme name"; return 1; }
  local theme=$2/share/icons/hicolor
  has_file "$theme/scalable/apps/$icon.svg" || { echo "no $theme/scalable/apps/$icon.svg"; return 1; }
  for size in 48 128 256; do
    png_of_size "$theme/${size}x${size}/apps/$icon.png" "$size" || return 1
  done
}
metainfo_names_entry() {
  grep -q '<launchable type="desktop-id">app.orvik.launcher.desktop</launchable>' "$1" &&
    grep -q '<id>app.orvik.launcher</id>' "$1"
}

check_tree() {
  local label=$1 root=$2 prefix=$3
  local base=$root$prefix
  local entry=$base/share/applications/app.orvik.launcher.desktop
  local metainfo=$base/share/metainfo/app.orvik.launcher.metainfo.xml
  check "$label: the program at bin/orvik runs" version_is "$base/bin/orvik"
  check "$label: the desktop entry passes desktop-file-validate" desktop-file-validate "$entry"
  check "$label: the entry's Exec is the installed program" exec_is_installed "$entry" "$base"
  check "$label: the entry's Icon is in the hicolor theme as SVG and 48/128/256 px PNG" icon_is_themed "$entry" "$base"
  check "$label: the metainfo passes appstreamcli validate" appstreamcli validate --no-net "$metainfo"
  check "$label: the metainfo names the application id and its entry" metainfo_names_entry "$metainfo"
  check "$label: the man page is at share/man/man1/orvik.1 and renders cleanly" man_page_renders "$base/share/man/man1/orvik.1"
}

# --- cmake --install with DESTDIR, for the usual prefix and an unusual one
for prefix in /usr /opt/orvik; do
  root=$scratch/destdir${prefix//\//-}
  if DESTDIR=$root cmake --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    check "cmake --install --prefix $prefix puts nothing outside DESTDIR" \
      test -z "$(grep -v "Installing: $root$prefix/\|Install configuration\|Up-to-date: $root$prefix/" "$scratch/install.log")"
    check_tree "install to $prefix" "$root" "$prefix"
  else
    failed=$((failed + 1))
    echo "not ok - cmake --install --prefix $prefix"
    sed 's/^/#   /' "$scratch/install.log"
  fi
done

# --- the Debian package
depends_are_runtime_libraries() {
  local depends
  depends=$(dpkg-deb -f "$1" Depends)
  # From dpkg-shlibdeps: the run-time libraries the program links, never -dev packages.
  for library in libgtk-3-0 libwebkit2gtk-4.1-0 libfontconfig1 libc6; do
    grep -Eq "(^|, )${library}(t64)?( |,|$)" <<<"$depends" || { echo "Depends lacks $library: $depends"; return 1; }
  done
  ! grep -q -- '-dev\b' <<<"$depends" || { echo "Depends names a -dev package: $depends"; return 1; }
}
control_is() {
  local value
  value=$(dpkg-deb -f "$1" "$2")
  [[ $value == "$3" ]] || { echo "$2 is '$value', not '$3'"; return 1; }
}
binary_is_stripped() {
  ! readelf -S "$1" | grep -q '\.debug_info' || { echo "$1 carries debug information"; return 1; }
}

if timeout 600 cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1; then
  debs=("$scratch"/package/*.deb)
  check "cpack builds one .deb" test "${#debs[@]}" -eq 1 -a -f "${debs[0]}"
  deb=${debs[0]}
  check "the package is orvik 1.0.0" control_is "$deb" Package orvik
  check "the package's version is 1.0.0" control_is "$deb" Version 1.0.0
  check "the package depends on the run-time libraries dpkg-shlibdeps found" depends_are_runtime_libraries "$deb"
  dpkg -x "$deb" "$scratch/deb-root"
  check_tree "dpkg -x of the .deb" "$scratch/deb-root" /usr
  check "the packaged program is stripped" binary_is_stripped "$scratch/deb-root/usr/bin/orvik"
else
  failed=$((failed + 1))
  echo "not ok - cpack builds the .deb"
  sed 's/^/#   /' "$scratch/cpack.log"
fi

echo "$passed passed, $failed failed"
((failed == 0))
