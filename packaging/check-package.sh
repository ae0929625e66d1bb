#!/usr/bin/env bash
# Builds the Debian package from a configured build directory, checks its metadata and files,
# installs it on this machine with apt-get, starts the installed client the way its desktop entry
# says under a private X display, and removes the package again.
# Usage: packaging/check-package.sh <build directory>
# Needs root or sudo (apt-get); refuses to run when the package is already installed.
set -euo pipefail
# With pipefail, a reader that stops early fails its pipeline: readers here read to the end.

fail() { echo "check-package: FAILED: $*" >&2; exit 1; }
trap 'echo "check-package: FAILED: command at line $LINENO ended with status $?" >&2' ERR
step() { echo "check-package: $*"; }

[ $# -eq 1 ] || { echo "usage: $0 <build directory>" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
[ -f "$build/CPackConfig.cmake" ] || fail "$build has no CPackConfig.cmake (configure it first)"
for tool in cpack dpkg-deb dpkg-query apt-get ldd readelf desktop-file-validate appstreamcli python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh installs it)"
done
export PYTHONDONTWRITEBYTECODE=1
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The version's one definition: project() in the top-level CMakeLists.txt of the configured tree.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^project(.*[[:space:]]VERSION[[:space:]]\+\([0-9][0-9.]*\).*/\1/p' \
  "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in $source_dir/CMakeLists.txt"

work=$(mktemp -d)
installed=""
clean_up() {
  if [ -n "$installed" ]; then
    step "removing $installed"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y "$installed" >/dev/null ||
      echo "check-package: could not remove $installed" >&2
  fi
  rm -rf "$work"
}
trap clean_up EXIT

step "building the packages in $build"
rm -rf "$build/packages"
(cd "$build" && cpack --config CPackConfig.cmake) >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$build"/packages/*.deb)
rpms=("$build"/packages/*.rpm)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb in $build/packages, found ${#debs[@]}"
deb=${debs[0]}

package=$(dpkg-deb -f "$deb" Package)
deb_version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
step "$(basename "$deb"): $package $deb_version"
step "Depends: $depends"
[ "$deb_version" = "$version" ] || fail "package version $deb_version, project version $version"

# The files as packaged: one desktop entry, named after the identifier.
root="$work/root"
dpkg-deb -x "$deb" "$root"
shopt -s nullglob
entries=("$root"/usr/share/applications/*.desktop)
shopt -u nullglob
[ ${#entries[@]} -eq 1 ] || fail "expected one desktop entry in the package, found ${#entries[@]}"
identifier=$(basename "${entries[0]}" .desktop)
python3 "$here/check_package.py" files "$root" "$identifier" "$version"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree on the package"

# An RPM package is made where rpmbuild exists; it carries the same files and version.
for rpm_file in "${rpms[@]}"; do
  command -v rpm >/dev/null || fail "an .rpm was built but rpm is missing to read it"
  [ "$(rpm -qp --qf '%{VERSION}' "$rpm_file")" = "$version" ] || fail "$rpm_file: wrong version"
  diff <(rpm -qpl "$rpm_file" | sort) <(cd "$root" && find . -type f -printf '/%P\n' | sort) ||
    fail "$rpm_file and the Debian package carry different files"
  rpm -qp --requires "$rpm_file" | grep '^libwebkit2gtk-4\.1\.so\.0' >/dev/null ||
    fail "$rpm_file does not require WebKitGTK"
  step "$(basename "$rpm_file") carries the same $version files"
done

# Every library the program links must come from a package the Depends field names.
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "${entries[0]}")
program_file="$root/usr/bin/${program##*/}"
[ -x "$program_file" ] || fail "the package has no executable $program_file"
depended=$(echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//' | sort -u)
for soname in $(readelf -d "$program_file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  library=$(ldd "$program_file" |
    awk -v s="$soname" '$1 == s && $2 == "=>" && !seen {print $3; seen = 1}')
  [ -n "$library" ] || fail "$soname (needed by the program) is not found on this system"
  owner=""
  for candidate in "$library" "$(readlink -f "$library")" "${library#/usr}" "/usr$library"; do
    owner=$(dpkg-query -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p') && [ -n "$owner" ] &&
      break
  done
  [ -n "$owner" ] || fail "no Debian package owns $library"
  grep -Fxq "$owner" <<<"$depended" || fail "$soname comes from $owner, which Depends lacks"
done
step "Depends covers every library the program links"

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep 'install ok installed' >/dev/null; then
  fail "$package is already installed here; remove it first (apt-get remove -y $package)"
fi
step "installing $(basename "$deb")"
installed=$package
(cd "$(dirname "$deb")" &&
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "./$(basename "$deb")") \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install failed"; }

desktop=/usr/share/applications/$identifier.desktop
metainfo=/usr/share/metainfo/$identifier.metainfo.xml
dpkg-query -L "$package" | grep -Fx "$desktop" >/dev/null || fail "$package does not install $desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate --no-net $metainfo"
python3 "$here/check_package.py" files / "$identifier" "$version"
launched=$(command -v "$program") || fail "$program is not on PATH after installing"
[ "$(dpkg-query -S "$launched" 2>/dev/null | cut -d: -f1)" = "$package" ] ||
  fail "$launched (what Exec starts) does not belong to $package"

step "starting the installed client from its desktop entry"
python3 "$here/check_package.py" launch "$desktop"

step "removing $package"
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y "$package" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get remove failed"; }
installed=""
! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep 'install ok installed' >/dev/null ||
  fail "$package is still installed after apt-get remove"
[ ! -e "$launched" ] && [ ! -e "$desktop" ] || fail "files of $package are left after removal"
step "passed"
