#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the distribution packages as a distribution's reviewer would:
# - makes the source tarball (packaging/source-tarball.sh) and builds the Debian package with
#   dpkg-buildpackage twice, from two clean trees in different places; the .deb files (the
#   package and its -dbgsym package) must be byte for byte the same;
# - lintian --pedantic: no error and no warning (overrides in debian/*.lintian-overrides, each
#   explained), and none of its hardening notes;
# - where rpmbuild is installed, builds the RPM from packaging/vask-ops-desktop.spec and runs
#   rpmlint on the spec and the packages; the RPM carries the Debian package's files;
# - the desktop entry and the AppStream file (appstreamcli --pedantic, appstream-util);
# - installs the Debian package with apt, starts the installed client from its desktop entry on
#   a private X display, takes the screenshots the AppStream file names, closes it, removes the
#   package and checks that nothing but the user's website data is left.
# Usage: packaging/check-package.sh <output directory>
#   The packages, logs and screenshots end up in <output directory>/package-check.
# Needs root or sudo (apt-get); refuses to run when the package is already installed.
set -euo pipefail
# With pipefail, a reader that stops early fails its pipeline: readers here read to the end.

fail() { echo "check-package: FAILED: $*" >&2; exit 1; }
trap 'echo "check-package: FAILED: command at line $LINENO ended with status $?" >&2' ERR
step() { echo "check-package: [${SECONDS} s] $*"; }

[ $# -eq 1 ] || { echo "usage: $0 <output directory>" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
mkdir -p "$1"
out=$(cd "$1" && pwd)/package-check
for tool in git tar xz dpkg-buildpackage dpkg-deb dpkg-query lintian apt-get ldd readelf cmp \
  desktop-file-validate appstreamcli appstream-util python3 msgunfmt msgattrib; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh installs it)"
done
export PYTHONDONTWRITEBYTECODE=1 LC_ALL=C.UTF-8
unset VASK_OPS_APP_URL
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
jobs=$(nproc)

# One version, one homepage: the project, the changelog, the spec and debian/control agree.
field() { sed -n "s/^$1:[[:space:]]*//p" "$2" | head -n 1; }
version=$(sed -n 's/^project(.*[[:space:]]VERSION[[:space:]]\+\([0-9][0-9.]*\).*/\1/p' \
  "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in $source_dir/CMakeLists.txt"
changelog_version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")
spec=$here/vask-ops-desktop.spec
[ "$changelog_version" = "$version" ] || fail "debian/changelog says $changelog_version, the project $version"
[ "$(field Version "$spec")" = "$version" ] || fail "$spec says version $(field Version "$spec")"
homepage=$(sed -n 's/^set(VASK_HOMEPAGE "\(.*\)")$/\1/p' "$here/CMakeLists.txt")
[ -n "$homepage" ] || fail "no VASK_HOMEPAGE in packaging/CMakeLists.txt"
[ "$(field Homepage "$source_dir/debian/control")" = "$homepage" ] || fail "debian/control's Homepage is not $homepage"
[ "$(field URL "$spec")" = "$homepage" ] || fail "the spec's URL is not $homepage"

rm -rf "$out"
mkdir -p "$out"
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

step "making the source tarball"
tarball=$(bash "$here/source-tarball.sh" "$out")
step "$(basename "$tarball"): $(tar -tJf "$tarball" | wc -l) entries"

# Two builds at once, each from its own unpacked tree, without the unit tests and their build
# dependencies (nocheck: CI runs the tests on their own). The address of the installation is
# the project's default, whatever the caller's environment says.
build_deb() {
  local tree=$work/$1
  mkdir -p "$tree"
  tar -xJf "$tarball" -C "$tree"
  (cd "$tree"/*/ && DEB_BUILD_OPTIONS="nocheck parallel=$(( (jobs + 1) / 2 ))" \
    dpkg-buildpackage -us -uc -b -Pnocheck) >"$out/dpkg-buildpackage-$1.log" 2>&1
}
step "building the Debian package twice (dpkg-buildpackage -us -uc -b)"
build_deb first & first=$!
build_deb second-build-elsewhere & second=$!
wait "$first" || { tail -n 40 "$out/dpkg-buildpackage-first.log" >&2; fail "dpkg-buildpackage failed"; }
wait "$second" || { tail -n 40 "$out/dpkg-buildpackage-second-build-elsewhere.log" >&2; fail "dpkg-buildpackage failed"; }
shopt -s nullglob
debs=("$work"/first/*.deb)
changes=("$work"/first/*.changes)
shopt -u nullglob
[ ${#debs[@]} -eq 2 ] || fail "expected the package and its -dbgsym package, found: ${debs[*]##*/}"
for deb in "${debs[@]}"; do
  cmp "$deb" "$work/second-build-elsewhere/${deb##*/}" ||
    fail "${deb##*/} differs between two builds of the same source"
done
step "reproducible: both builds made the same ${debs[*]##*/}"
cp "${debs[@]}" "${changes[@]}" "$work"/first/*.buildinfo "$out/"

deb=$out/vask-ops-desktop_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb") among ${debs[*]##*/}"
dbgsym=$(ls "$out"/vask-ops-desktop-dbgsym_*.deb)
package=$(dpkg-deb -f "$deb" Package)
deb_version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
step "$(basename "$deb"): $package $deb_version; Depends: $depends"
[ "$deb_version" = "$version" ] || fail "package version $deb_version, project version $version"

# The debug symbols are those of the packaged program.
root="$work/root"
dpkg-deb -x "$deb" "$root"
build_id=$(readelf -n "$root/usr/bin/vask-ops-desktop" | sed -n 's/.*Build ID: *//p')
dpkg-deb -c "$dbgsym" | grep -F "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" \
  >/dev/null || fail "$(basename "$dbgsym") has no symbols for build id $build_id"
step "$(basename "$dbgsym") carries the symbols of build id $build_id"

# Each language of po/LINGUAS has its catalogue where the program looks (<bin>/../share/locale).
while read -r lang; do
  case "$lang" in '' | '#'*) continue ;; esac
  mo="$root/usr/share/locale/$lang/LC_MESSAGES/vask-ops-desktop.mo"
  [ -f "$mo" ] || fail "the package has no catalogue for $lang (${mo#"$root"})"
  texts=$(msgunfmt "$mo") || fail "${mo#"$root"} is not a message catalogue"
  translated=$(msgattrib --translated --no-obsolete <<<"$texts" | grep -c '^msgid "[^"]' || true)
  [ "$translated" -gt 0 ] || fail "${mo#"$root"} translates nothing"
  step "catalogue $lang: $translated texts (${mo#"$root"})"
done <"$source_dir/po/LINGUAS"

step "lintian --pedantic"
lintian --pedantic --display-info --info --fail-on error,warning "$out"/*.changes \
  >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log" >&2; fail "lintian"; }
! grep -E '^[EWI]: .*hardening-' "$out/lintian.log" || fail "lintian: built without a hardening feature"
cat "$out/lintian.log"
step "lintian: $(grep -c '^E: ' "$out/lintian.log" || true) errors," \
  "$(grep -c '^W: ' "$out/lintian.log" || true) warnings," \
  "$(grep -c '^I: ' "$out/lintian.log" || true) notes," \
  "$(grep -c '^P: ' "$out/lintian.log" || true) pedantic notes"

# The files as packaged: one desktop entry, named after the identifier.
shopt -s nullglob
entries=("$root"/usr/share/applications/*.desktop)
shopt -u nullglob
[ ${#entries[@]} -eq 1 ] || fail "expected one desktop entry in the package, found ${#entries[@]}"
identifier=$(basename "${entries[0]}" .desktop)
metainfo_file=$root/usr/share/metainfo/$identifier.metainfo.xml
python3 "$here/check_package.py" files "$root" "$identifier" "$version"
desktop-file-validate "${entries[0]}" || fail "desktop-file-validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree on the package"
# Two notes are left: the id's upper-case letters, kept because the id is the application's
# identity and the name of its users' data directories; and, from an AppStream older than 1.0
# (Debian 12), <developer> as an unknown tag (the file also has the older developer_name).
appstreamcli validate --pedantic --no-net --no-color "$metainfo_file" >"$out/appstreamcli.log" 2>&1 ||
  { cat "$out/appstreamcli.log" >&2; fail "appstreamcli validate --pedantic"; }
cat "$out/appstreamcli.log"
issues=$(grep -E '^[EWIP]: ' "$out/appstreamcli.log" |
  grep -v -e ': cid-contains-uppercase-letter ' -e ': unknown-tag developer$' || true)
[ -z "$issues" ] || fail "appstreamcli validate --pedantic: $issues"
appstream-util validate --nonet "$metainfo_file" || fail "appstream-util validate"

# The RPM, where rpmbuild exists: the same files (its licence in its own place, the Debian
# changelog and copyright in theirs) and a debuginfo package.
if command -v rpmbuild >/dev/null; then
  command -v rpmlint >/dev/null || fail "rpmbuild is installed but rpmlint is not"
  step "building the RPM (rpmbuild -bb)"
  # --nodeps: the build dependencies are Debian packages here, which rpm's database does not list.
  rpmbuild -bb --nodeps --define "_topdir $work/rpm" --define "_sourcedir $out" \
    --define "packager $(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$source_dir/debian/changelog" | head -n 1)" \
    --define "_smp_mflags -j$jobs" "$spec" >"$out/rpmbuild.log" 2>&1 ||
    { tail -n 40 "$out/rpmbuild.log" >&2; fail "rpmbuild"; }
  shopt -s nullglob
  rpms=("$work"/rpm/RPMS/*/*.rpm)
  shopt -u nullglob
  cp "${rpms[@]}" "$out/"
  rpm_file=$(ls "$out"/vask-ops-desktop-"$version"-*.rpm | grep -v -- '-debug')
  ls "$out"/vask-ops-desktop-debuginfo-"$version"-*.rpm >/dev/null ||
    fail "rpmbuild made no debuginfo package: ${rpms[*]##*/}"
  [ "$(rpm -qp --qf '%{LICENSE} %{URL}' "$rpm_file")" = "MIT $homepage" ] ||
    fail "$rpm_file: License and URL are $(rpm -qp --qf '%{LICENSE} %{URL}' "$rpm_file")"
  rpm -qp --requires "$rpm_file" | grep '^libwebkit2gtk-4\.1\.so\.0' >/dev/null ||
    fail "$rpm_file does not require WebKitGTK"
  diff <(rpm -qpl "$rpm_file" | grep -v -e '^/usr/share/licenses/' -e '^/usr/lib/\.build-id' |
      sed 's/\.gz$//' | sort) \
    <(cd "$root" && find . -type f -printf '/%P\n' | grep -v -e '^/usr/share/doc/' -e '^/usr/share/lintian/' |
      sed 's/\.gz$//' | sort) || fail "$rpm_file and the Debian package carry different files"
  step "${rpms[*]##*/}: the Debian package's files, License MIT, URL $homepage"
  step "rpmlint"
  rpmlint -c "$here/rpmlint.toml" "$spec" "${rpms[@]}" >"$out/rpmlint.log" 2>&1 ||
    { cat "$out/rpmlint.log" >&2; fail "rpmlint"; }
  cat "$out/rpmlint.log"
  grep -E ' 0 errors, 0 warnings' "$out/rpmlint.log" >/dev/null || fail "rpmlint: errors or warnings"
else
  step "rpmbuild is not installed: no RPM built"
fi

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
(cd "$out" && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "./$(basename "$deb")") \
  >"$out/apt.log" 2>&1 || { cat "$out/apt.log" >&2; fail "apt-get install failed"; }
dpkg-query -L "$package" | sort >"$work/installed-paths"

desktop=/usr/share/applications/$identifier.desktop
metainfo=/usr/share/metainfo/$identifier.metainfo.xml
grep -Fx "$desktop" "$work/installed-paths" >/dev/null || fail "$package does not install $desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli validate --no-net $metainfo"
python3 "$here/check_package.py" files / "$identifier" "$version"
launched=$(command -v "$program") || fail "$program is not on PATH after installing"
[ "$(dpkg-query -S "$launched" 2>/dev/null | cut -d: -f1)" = "$package" ] ||
  fail "$launched (what Exec starts) does not belong to $package"

step "starting the installed client from its desktop entry"
user=$work/user
python3 "$here/check_package.py" launch "$desktop" "$out/screenshots" "$user"
# The screenshots the metainfo names are these; a changed window shows as a changed size.
for shot in "$out"/screenshots/*.png; do
  committed=$here/screenshots/$(basename "$shot")
  [ -f "$committed" ] || fail "packaging/screenshots has no $(basename "$shot")"
  [ "$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(24); print(d[16:24].hex())' "$shot")" = \
    "$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(24); print(d[16:24].hex())' "$committed")" ] ||
    fail "$shot and $committed differ in size: copy the new one into packaging/screenshots"
done
step "screenshots in $out/screenshots"

step "removing $package"
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y "$package" >"$out/apt.log" 2>&1 ||
  { cat "$out/apt.log" >&2; fail "apt-get remove failed"; }
installed=""
status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed)
[ "$status" = not-installed ] || fail "$package is $status after apt-get remove (files or conffiles left)"
# Nothing of the package is left: no file it installed, no directory that only it used.
while IFS= read -r path; do
  [ -e "$path" ] || continue
  if [ -d "$path" ] && ! [ -L "$path" ]; then
    dpkg-query -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$path")" ] ||
      fail "$path (an empty directory of $package) is left after removal"
  else
    fail "$path of $package is left after removal"
  fi
done <"$work/installed-paths"
leftover=$(find /usr /etc /opt /var -xdev \( -iname "*$identifier*" -o -iname "*$package*" \) \
  -print 2>/dev/null || true)
[ -z "$leftover" ] || fail "left after removal: $leftover"
# In the user's home only the website data and caches under the identifier.
others=$(cd "$user/home" && find . -mindepth 1 -not -type d -printf '%P\n' |
  grep -v -e "^\.local/share/$identifier/" -e "^\.cache/$identifier/" || true)
[ -z "$others" ] || fail "the client wrote outside its data directories: $others"
step "left after removal: only the user's data ($(cd "$user/home" && find . -type f | wc -l) files under" \
  "~/.local/share/$identifier and ~/.cache/$identifier)"
step "passed"
