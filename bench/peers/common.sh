# Shared by the peer measurements (run, threads, replay): sourced, not run. Expects root, build,
# data and frames set, and NAME (for messages); gives say and die, the peer libraries installed,
# the programs built, the roster of real players (roster, peer_sets), a scratch folder (work)
# with a copy of the demo (write_ini N writes its roster of N players), a private Xvfb
# (start_xvfb [taskset -c CORES], stop_xvfb), result_of KEY COMMAND... and median, and the
# frame runs of ours and the peer's (ours_frame, peer_frame: pin, threads, players, extra_env),
# pin_config CONFIG, and figure NAME BETTER RUN_OURS RUN_PEER (needs reps).

say() { echo "peers/$NAME: $*" >&2; }
die() {
    say "$*"
    exit 1
}

[ -d "$data" ] || die "$data is absent: the real players are needed"
for tool in Xvfb taskset; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps installs it)"
done

# The peer libraries (and the packages a script adds in peer_packages): only the measurements
# need them, so they install them themselves.
missing=()
for p in libirrlicht-dev libsdl2-image-dev "${peer_packages[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] ||
        missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        as_root=()
    elif command -v sudo >/dev/null 2>&1; then
        as_root=(sudo)
    else
        die "root or sudo is needed to install ${missing[*]}"
    fi
    say "installing ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

# Configure (again: the peers are only built when CMake finds their libraries), then build.
if [ -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" >/dev/null
else
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
progs="velkor_pcx velkor_md2 sdl2image_pcx irrlicht_md2 irrlicht_frame"
# shellcheck disable=SC2086
cmake --build "$build" --target velkor $progs >/dev/null ||
    die "the build failed (cmake --build $build --target velkor $progs)"
bin=$build/bench/peers

work=$(mktemp -d)
xvfb_pid=
stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}
trap 'stop_xvfb; rm -rf "$work"' EXIT

# The players: every folder with a body, a weapon, their skins; the body skin named like the
# folder, else the first other than the weapon's, the icons (_i) and the team skins (ctf_).
find_file() { find "$1" -maxdepth 1 -type f -iname "$2" | sort | head -n 1; }
roster=()      # dir/skin entries of the demo's INI
peer_sets=()   # body.md2 skin.pcx weapon.md2 weapon.pcx, real file names
for dir in "$data"/*/; do
    dir=${dir%/}
    body=$(find_file "$dir" tris.md2)
    weapon=$(find_file "$dir" weapon.md2)
    weapon_skin=$(find_file "$dir" weapon.pcx)
    skin=$(find_file "$dir" "$(basename "$dir").pcx")
    [ -n "$skin" ] || skin=$(find "$dir" -maxdepth 1 -type f -iname '*.pcx' ! -iname 'weapon.pcx' \
        ! -iname '*_i.pcx' ! -iname 'ctf_*' | sort -f | head -n 1)
    [ -n "$body" ] && [ -n "$weapon" ] && [ -n "$weapon_skin" ] && [ -n "$skin" ] || continue
    skin_name=$(basename "$skin")
    roster+=("$(basename "$dir")/${skin_name%.*}")
    peer_sets+=("$body" "$skin" "$weapon" "$weapon_skin")
done
[ ${#roster[@]} -gt 0 ] || die "no player folder in $data"
say "players: ${roster[*]}"

# Ours reads the INI named after its executable: a copy of it in the scratch folder.
cp "$build/velkor" "$work/velkor"
write_ini() {
    {
        printf '[Options]\nPath=%s/\nFullscreen=0\n[Velkor]\n' "$data"
        for ((i = 0; i < $1; i++)); do
            printf 'p%d=%s\n' $((i + 1)) "${roster[i % ${#roster[@]}]}"
        done
    } >"$work/velkor.ini"
}

start_xvfb() { # [taskset -c CORES]
    mkfifo "$work/displayfd"
    "$@" Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/displayfd" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local number
    read -r -t 10 number <"$work/displayfd" || die "Xvfb did not start: $(cat "$work/xvfb.log")"
    rm -f "$work/displayfd"
    display=":$number"
}

# Runs a program and prints the number of its result line (first word KEY).
result_of() { # KEY COMMAND...
    local key=$1 out
    shift
    out=$("$@" 2>"$work/stderr") || die "failed: $* ($(tail -n 3 "$work/stderr"))"
    awk -v k="$key" '$1 == k { print $2; found = 1 } END { exit !found }' <<<"$out" ||
        die "no $key line from: $*"
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END {
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }


# Frame time. pin is empty or "taskset -c CORES"; threads empty or "LP_NUM_THREADS=N"; extra_env
# more variables for ours.
pin=()
threads=()
extra_env=()
players=1
ours_frame() {
    write_ini "$players"
    result_of frame-ms env DISPLAY="$display" vblank_mode=0 VELKOR_MESSAGE_BOX=0 \
        VELKOR_BENCH_FRAMES="$frames" "${threads[@]}" "${extra_env[@]}" "${pin[@]}" timeout 300 \
        "$work/velkor"
}
peer_frame() {
    result_of frame-ms env DISPLAY="$display" vblank_mode=0 VELKOR_BENCH_FRAMES="$frames" \
        "${threads[@]}" "${pin[@]}" timeout 300 "$bin/irrlicht_frame" "$players" "${peer_sets[@]}"
}

# pin for a configuration: 2cores (taskset -c $cores), 5cores (taskset -c $cores5), allcores.
pin_config() {
    case $1 in
    2cores) pin=(taskset -c "$cores") ;;
    5cores) pin=(taskset -c "$cores5") ;;
    *) pin=() ;;
    esac
}

# One figure: REPS rounds of RUN_OURS and RUN_PEER in turns. BETTER is "lower" or "higher".
declare -a figures=()
figure() { # NAME BETTER RUN_OURS RUN_PEER
    local name=$1 better=$2 ours=() peer=() r
    for ((r = 0; r < reps; r++)); do
        if ((r % 2 == 0)); then
            ours+=("$($3)")
            peer+=("$($4)")
        else
            peer+=("$($4)")
            ours+=("$($3)")
        fi
        say "$name round $((r + 1)): ours=${ours[r]} peer=${peer[r]}"
    done
    local o p
    o=$(echo "${ours[*]}" | median)
    p=$(echo "${peer[*]}" | median)
    figures+=("$(awk -v n="$name" -v o="$o" -v p="$p" -v b="$better" 'BEGIN {
        printf "FIGURE: %s ours=%s peer=%s advantage=%.2f", n, o, p, (b == "lower") ? p / o : o / p }')"
        "RUNS: $name ours=$(
            IFS=,
            echo "${ours[*]}"
        ) peer=$(
            IFS=,
            echo "${peer[*]}"
        )")
}

