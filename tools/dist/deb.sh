#!/usr/bin/env bash
# Builds the Debian package dist/kel_VERSION_ARCH.deb: the game built with Debian's own
# compiler and hardening flags, installed where Debian keeps a game (/usr/games and
# /usr/share/games/kel) by `cmake --install` with its desktop entry, icon and manual page,
# and the README, the licence in Debian's copyright format and a changelog;
# the dependencies are those dpkg-shlibdeps finds. Lintian must find no error in it.
# Usage: tools/dist/deb.sh   (DIST_DIR, JOBS, KEL_MAINTAINER)
set -euo pipefail
. "$(dirname "$0")/common.sh"

build="$repo/build/deb"
stage="$build/stage"
arch=$(dpkg --print-architecture)
deb="$dist/kel_${version}_${arch}.deb"

# Debian's flags for a package build; CMake reads CFLAGS, CXXFLAGS and LDFLAGS but not the
# preprocessor's, which go with the compiler's.
cd "$repo"
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS
rm -rf "$build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_INSTALL_BINDIR=games -DKEL_INSTALL_DATADIR=share/games/kel \
    -DKEL_STATIC_KEL=OFF -DKEL_TESTS=OFF -DKEL_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" >"$build.log" 2>&1 || {
    tail -40 "$build.log" >&2
    exit 1
}
DESTDIR="$stage" cmake --install "$build" >/dev/null

# The installed programs and libraries. Debian keeps their debugging information in
# separate packages, not in the game's.
elves=$(find "$stage/usr" -type f -exec sh -c 'readelf -h "$1" >/dev/null 2>&1' _ {} \; -print)
for elf in $elves; do
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$elf"
done

doc="$stage/usr/share/doc/kel"
mkdir -p "$doc"
gzip -9n "$stage/usr/share/man/man6/kel.6"
cp "$repo/README.md" "$doc/README.md"
{
    echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    echo "Upstream-Name: kel"
    echo
    echo "Files: *"
    echo "Copyright: $(sed -n 's/^Copyright (c) //p' "$repo/LICENSE")"
    echo "License: Expat"
    echo
    echo "License: Expat"
    # The licence's text, after its title line, as the format's indented paragraphs.
    sed -e '1,/^Copyright/d' "$repo/LICENSE" | sed -e '/./,$!d' -e 's/^$/./' -e 's/^/ /'
} >"$doc/copyright"
revision=$("$stage/usr/games/kel" --version | sed -n 's/^kel [^ ]* (\(.*\))$/\1/p')
{
    echo "kel ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version ($revision)."
    echo
    echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$doc/changelog.gz"

# The dependencies, as dpkg-shlibdeps reads them from the binaries; it wants a package
# description to work in, which the package's own control file stands in for.
mkdir -p "$stage/DEBIAN" "$build/shlibs/debian"
printf 'Source: kel\n\nPackage: kel\nArchitecture: any\n' >"$build/shlibs/debian/control"
# shellcheck disable=SC2086
depends=$(cd "$build/shlibs" && dpkg-shlibdeps -O $elves | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || {
    echo "deb.sh: dpkg-shlibdeps found no dependencies" >&2
    exit 1
}

cat >"$stage/DEBIAN/control" <<EOF
Package: kel
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Section: games
Priority: optional
Description: falling-block puzzle game from the DOS era
 Blocks of six colours fall one by one into a well five cells wide; steer
 them with the arrow keys and land them so that three of a colour stand in a
 line through the block that landed, across, down or on a slant. Lines vanish
 with a figure of speaker tones, levels come every 20 to 25 blocks, and the
 ten best results live in a table with their names.
 .
 The game runs exactly as it did, on a small virtual PC, in a window with
 proper speaker sound; headless, it replays demos and writes their traces,
 pictures and sound.
EOF
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
clamp_times "$stage"

rm -f "$dist"/kel_*_"$arch".deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
# Errors fail the build; warnings are shown for whoever looks.
lintian --fail-on error "$deb" >&2 || {
    echo "deb.sh: lintian found errors in $deb" >&2
    exit 1
}
echo "$deb"
