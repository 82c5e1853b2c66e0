#!/usr/bin/env bash
# Builds the Windows libraries the game needs (SDL2, libpng, zlib) for x86-64 with Debian's
# mingw-w64 toolchain, from Debian's own source packages of the very versions the Linux
# build uses. The result goes to a cache folder named after those versions, outside any
# build tree, and is reused while it is there; the script prints that folder.
#
# Usage: tools/win/build-deps.sh [--print-key]
#   KEL_WIN_DEPS_CACHE  the cache's root (default: $XDG_CACHE_HOME/kel/win-deps)
#   JOBS                parallel compile jobs (default: all cores)
#
# Fetching sources needs a deb-src entry; as root the script adds one for each Debian
# archive and suite the machine already uses, copied from its own entry.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
mingw=x86_64-w64-mingw32

say() { echo "build-deps: $*" >&2; }

# The source package and version behind the Linux build's copy of a -dev package: the
# installed one, or the one apt would install.
source_of() {
    if dpkg-query -W -f '${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'; then
        dpkg-query -W -f '${source:Package} ${source:Version}\n' "$1"
        return
    fi
    apt-cache show --no-all-versions "$1" 2>/dev/null | awk '
        /^Package:/ { pkg = $2 }
        /^Version:/ { ver = $2 }
        /^Source:/  { src = $2; if ($3 != "") { sver = $3; gsub(/[()]/, "", sver) } }
        END { if (src == "") src = pkg; if (sver == "") sver = ver; print src, sver }'
}

read -r sdl_src sdl_ver < <(source_of libsdl2-dev)
read -r png_src png_ver < <(source_of libpng-dev)
read -r zlib_src zlib_ver < <(source_of zlib1g-dev)
if [ -z "${sdl_ver:-}" ] || [ -z "${png_ver:-}" ] || [ -z "${zlib_ver:-}" ]; then
    say "apt knows no libsdl2-dev, libpng-dev or zlib1g-dev (run apt-get update)"
    exit 1
fi
gcc_ver=$(dpkg-query -W -f '${Version}' "gcc-mingw-w64-x86-64-posix" 2>/dev/null || true)
if [ -z "$gcc_ver" ]; then
    say "the mingw-w64 toolchain is missing: tools/deps.sh win installs it"
    exit 1
fi
# The recipe is part of the key, so a change of flags builds afresh.
recipe=$(cat "$0" "$toolchain" | sha256sum | cut -c1-12)
key=$(echo "sdl2-$sdl_ver.png-$png_ver.zlib-$zlib_ver.gcc-$gcc_ver.$recipe" | tr -c 'A-Za-z0-9.+_\n-' '_')
if [ "${1:-}" = "--print-key" ]; then
    echo "$key"
    exit 0
fi

cache_root=${KEL_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kel/win-deps}
prefix="$cache_root/$key"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# --- Sources -----------------------------------------------------------------------------

# A deb-src entry for every Debian archive and suite already configured for binaries,
# written in the form of the entry it copies (deb822 stanza or one-line).
add_source_entries() {
    local stanzas="" lines="" entry file line
    while read -r entry; do
        file=${entry%:*}
        line=${entry##*:}
        case "$file" in
        *.sources)
            # apt numbers a deb822 file's stanzas, a one-line file's lines.
            stanzas+=$(awk -v want="$line" 'BEGIN { RS = ""; FS = "\n" }
                NR == want { for (i = 1; i <= NF; i++)
                    print ($i ~ /^Types:/ ? "Types: deb-src" : $i) }' "$file")
            stanzas+=$'\n\n'
            ;;
        *)
            lines+=$(sed -n "${line}s/^[ \t]*deb[ \t]/deb-src /p" "$file")
            lines+=$'\n'
            ;;
        esac
    done < <(apt-get indextargets --format '$(TARGET_OF) $(ORIGIN) $(SOURCESENTRY)' |
        awk '$1 == "deb" && $2 == "Debian" { print $3 }' | sort -u)
    if [ -z "$stanzas$lines" ]; then
        say "no Debian archive is configured in apt's sources"
        return 1
    fi
    [ -n "$stanzas" ] && printf '%s' "$stanzas" >/etc/apt/sources.list.d/kel-deb-src.sources
    [ -n "$lines" ] && printf '%s' "$lines" >/etc/apt/sources.list.d/kel-deb-src.list
    say "added deb-src entries for Debian's archive; updating apt's lists"
    apt-get update -qq
}

has_sources() { # any deb-src entry of Debian's archive
    apt-get indextargets --format '$(TARGET_OF) $(ORIGIN)' | grep -q '^deb-src Debian$'
}

if ! has_sources; then
    if [ "$(id -u)" -ne 0 ]; then
        say "apt has no source entries for Debian's archive; as root this script adds them"
        exit 1
    fi
    add_source_entries
fi

# Built in a scratch folder beside the cache and moved into place whole, so that two builds
# at once, or one cut short, never leave half a prefix under the key.
mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
out="$work/prefix"
mkdir -p "$out/bin" "$out/include" "$out/lib" "$out/licences"

# Unpacks a source package in $work and prints its folder. The Linux build's version comes
# first; when the archive no longer serves that one (an older security update, say), the
# newest version it lists and serves stands in, and versions.txt names what was built.
fetch() { # source package, version
    local sandbox=() v tried=()
    [ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
    for v in "$2" $(apt-cache showsrc --only-source "$1" | awk '/^Version:/ { print $2 }' |
        sort -u | sort -r -V); do
        [[ " ${tried[*]} " == *" $v "* ]] && continue
        tried+=("$v")
        if (cd "$work" && apt-get source -qq "${sandbox[@]}" --only-source "$1=$v") \
            >>"$work/$1.fetch.log" 2>&1; then
            [ "$v" = "$2" ] || say "$1 $2 is not served; building $1 $v"
            echo "$1 $v" >>"$work/built.txt"
            local upstream=${v#*:}
            echo "$work/$1-${upstream%-*}"
            return 0
        fi
    done
    cat "$work/$1.fetch.log" >&2
    say "no version of $1 could be fetched (tried ${tried[*]})"
    return 1
}

say "fetching the sources of $zlib_src, $png_src and $sdl_src from Debian"
zlib_dir=$(fetch "$zlib_src" "$zlib_ver")
png_dir=$(fetch "$png_src" "$png_ver")
sdl_dir=$(fetch "$sdl_src" "$sdl_ver")
for d in "$zlib_dir" "$png_dir" "$sdl_dir"; do
    [ -d "$d" ] || {
        say "no unpacked source at $d"
        exit 1
    }
done
cp "$zlib_dir/debian/copyright" "$out/licences/zlib.txt"
cp "$png_dir/debian/copyright" "$out/licences/libpng.txt"
cp "$sdl_dir/debian/copyright" "$out/licences/SDL2.txt"

# --- Builds ------------------------------------------------------------------------------

cmake_cross() { # source folder, build folder, extra arguments...
    local src=$1 bld=$2
    shift 2
    cmake -S "$src" -B "$bld" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DKEL_WIN_PREFIX="$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" "$@" \
        >"$bld.configure.log" 2>&1 || {
        cat "$bld.configure.log" >&2
        return 1
    }
    cmake --build "$bld" -j"$jobs" >"$bld.build.log" 2>&1 || {
        tail -50 "$bld.build.log" >&2
        return 1
    }
    cmake --install "$bld" >/dev/null
}

# Debian's zlib source leaves out the Windows build files, and libpng is its only user
# here: a static library, linked into libpng's DLL, is all it takes.
say "building zlib"
mkdir -p "$work/zlib-build"
(
    cd "$work/zlib-build"
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite inflate infback \
        inftrees inffast trees uncompr zutil; do
        "$mingw-gcc-posix" -O2 -D_LARGEFILE64_SOURCE=1 -c "$zlib_dir/$c.c" -o "$c.o" &
    done
    wait
    "$mingw-ar" rcs "$out/lib/libz.a" ./*.o
) >"$work/zlib.build.log" 2>&1 || {
    tail -50 "$work/zlib.build.log" >&2
    exit 1
}
cp "$zlib_dir/zlib.h" "$zlib_dir/zconf.h" "$out/include/"

say "building libpng"
cmake_cross "$png_dir" "$work/png-build" -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$out"

say "building SDL2"
cmake_cross "$sdl_dir" "$work/sdl-build" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
    -DSDL2_DISABLE_SDL2MAIN=OFF

{
    cat "$work/built.txt"
    echo "gcc-mingw-w64-x86-64-posix $gcc_ver"
} >"$out/versions.txt"
touch "$out/.complete"
if ! mv -T "$out" "$prefix" 2>/dev/null; then
    # Another build finished first; its result is as good as ours.
    [ -f "$prefix/.complete" ] || {
        say "cannot move the result to $prefix"
        exit 1
    }
fi
say "done: $prefix"
echo "$prefix"
