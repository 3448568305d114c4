#!/usr/bin/env bash
# Installs what building, running and testing Orvik needs, only what is missing:
# Debian packages with apt-get (as root or through sudo), npm packages from the
# committed lock files.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libboost-dev libgtest-dev libbenchmark-dev
  # the Git tests make their repositories with the git program
  git
  # the store test talks to the agent server with curl
  curl
  # the format check of the C++ sources
  clang-format
  # the unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer,
  # and the fuzz targets: clang with its runtime libraries and libFuzzer
  clang libclang-rt-14-dev
  libwebkit2gtk-4.1-dev libfontconfig-dev libgit2-dev
  xvfb xauth x11-utils imagemagick webkit2gtk-driver wrk hyperfine
  python3-gi gir1.2-gtk-3.0 libxtst6
  # installing and packaging: icons, checks of the desktop entry and metainfo, .deb
  librsvg2-bin desktop-file-utils appstream dpkg-dev file groff-base
  # the one-window test runs its own session bus
  dbus-daemon
)

# One query for the whole list, read without further processes: this runs
# before every build, so it stays quick.
declare -A installed=()
while read -r package _ _ state; do
  [[ $state == installed ]] && installed[$package]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
  [[ -n ${installed[$package]:-} ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then
    apt_get=(apt-get)
  elif command -v sudo >/dev/null; then
    apt_get=(sudo apt-get)
  else
    echo "setup: missing packages ${missing[*]} and no root rights to install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${apt_get[@]}" update -qq
  # With recommends, as the machines the tests were proven on had them
  # (fonts, icon themes and media plugins the web view and Xvfb expect).
  "${apt_get[@]}" install -y -qq "${missing[@]}"
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "setup: node and npm are needed for the interface" >&2
  exit 1
fi

# npm ci only when the installed tree is older than the lock file.
for dir in ui e2e; do
  if [[ -f $dir/package-lock.json ]]; then
    marker=$dir/node_modules/.package-lock.json
    if [[ ! -f $marker || $dir/package-lock.json -nt $marker ]]; then
      echo "setup: npm ci in $dir"
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  fi
done
