#!/usr/bin/env bash
# Time from a download's start to its first media piece: `Reelgrab -u` as a user runs it (a clean
# HOME and XDG folders every run) on three pages of the engine bench's loopback nginx, whose
# access log says when each request came in, served at once ("near") and with every answer 100 ms
# late, like a distant site ("far"), where each round trip on the way counts. Measured from the
# process start to the helper's first GET of a piece (.ts, .m4s, .mp4 or .webm; not the page nor a
# playlist, nor what the running page fetches or peeks at), and to the exit:
#   one       <video src="one/stream.m3u8">, an HLS stream of four pieces
#   scripted  three hls.js instances on three <video id=…> and a videojs('x', {sources}), the
#             first instance playing in the page's first element (their streams named by whole
#             addresses, the second the largest)
#   file      the same with a <video src="clip.mp4"> placed first
#   made      a <video> the page's script makes and places first, its address computed, before
#             the page's own <video src="clip.mp4">: the text cannot tell, so the page is run
#             (the run road; the three above are decided by the text)
#   analytics, json-list, components, rendered
#             tests/reelgrab/pages/no-media: a <video src="clip.mp4"> in pages whose scripts touch
#             no media (a real analytics bundle of about 100 KB inline, a list rendered from JSON,
#             web components, an app a real library renders): decided by the text, the whole run
#             (start to exit) to take at most 1.0 s
# Each page takes the video of its first player: one/seg0.ts, p1/seg0.ts, clip.mp4, film.webm,
# and clip.mp4 for the pages touching no media.
# Several builds are compared run by run, alternating, so a change in the machine's load falls on
# each alike:
#   run-first-piece-bench.sh [LABEL=]REELGRAB...
#   e.g. run-first-piece-bench.sh before=/work/old/build/bin/Reelgrab after=build/bin/Reelgrab
# (a build of an older commit needs only its targets Reelgrab, ReelgrabWebSniffer and Corvidash),
# or `cmake --build BUILD --target run_first_piece_bench` for the tree's own Reelgrab.
# Prints, per page and build, the median and p90 to the first piece, the median to the exit, the
# runs that saved a file and the piece fetched first; then, by the helper's log, when the engine
# library was loaded, the page read and the video chosen; every request of the last run; the
# machine's load before and after. The helper's log of each page's last run is kept in the work folder
# (named at the end) when CORVIDASH_BENCH_KEEP=1.
# Environment: FENNIX_BENCH_RUNS (runs of each page, server and build, default 10),
# FENNIX_BENCH_ONLY="one scripted file made near far" picks pages and servers, and the engine bench's
# CORVIDASH_BENCH_DIR / CORVIDASH_BENCH_KEEP.
set -euo pipefail
# Times are read and printed with a decimal point.
export LC_ALL=C

usage="usage: $0 [LABEL=]REELGRAB..."
here="$(dirname "$(realpath "$0")")"
# shellcheck source=bench/engine/bench-builds.sh
. "$here/bench-builds.sh"
take_builds "$@"
runs="${FENNIX_BENCH_RUNS:-10}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "FENNIX_BENCH_RUNS is no count of runs: $runs" >&2; exit 2; }
all_pages="one scripted file made analytics json-list components rendered"
for p in ${FENNIX_BENCH_ONLY:-}; do
    [[ " $all_pages near far " == *" $p "* ]] || { echo "FENNIX_BENCH_ONLY: no page or server $p ($all_pages near far)" >&2; exit 2; }
done
want() { [ -z "${FENNIX_BENCH_ONLY:-}" ] || [[ " $FENNIX_BENCH_ONLY " == *" $1 "* ]]; }
pages=() servers=()
for p in $all_pages; do want "$p" && pages+=("$p"); done
for p in near far; do want "$p" && servers+=("$p"); done
# Naming only pages (or only servers) takes all of the other.
# shellcheck disable=SC2206
[ ${#pages[@]} -gt 0 ] || pages=($all_pages)
[ ${#servers[@]} -gt 0 ] || servers=(near far)
# shellcheck source=bench/engine/bench-server.sh
. "$here/bench-server.sh"

# --- media and pages ----------------------------------------------------------------------------
# Eight seconds of picture and sound at size, H.264 and AAC with a key frame every two seconds.
encode() { # size output-options...
    local size="$1"; shift
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 8 -c:v libx264 -preset veryfast -g 50 \
        -sc_threshold 0 -pix_fmt yuv420p -c:a aac -b:a 96k "$@"
}
# An HLS stream of four two-second pieces in folder, under a master that gives its size.
hls() { # folder size bandwidth
    local d="$M/$1"
    [ -s "$d/master.m3u8" ] && return 0
    mkdir -p "$d"
    encode "$2" -f hls -hls_time 2 -hls_list_size 0 -hls_segment_filename "$d/seg%d.ts" "$d/stream.m3u8"
    printf '#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=%s,RESOLUTION=%s,CODECS="avc1.64001f,mp4a.40.2"\nstream.m3u8\n' \
        "$3" "$2" >"$d/master.m3u8"
}
mp4() { # name size
    [ -s "$M/$1" ] || encode "$2" -movflags +faststart "$M/$1"
}
# What the page run's web engine plays whatever codecs it was built with.
webm() { # name size
    [ -s "$M/$1" ] || ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 8 -c:v libvpx -deadline realtime -b:v 1M \
        -c:a libvorbis "$M/$1"
}
declare -A root=([near]=/firstpiece [far]=/far/firstpiece)
make_media() {
    M="$W/www/firstpiece"
    mkdir -p "$M/lib"
    chmod 755 "$M" "$M/lib"
    say "encoding the pages' media"
    hls one 640x360 1200000
    hls p1 640x360 1200000
    hls p2 1280x720 3500000
    hls p3 854x480 2000000
    mp4 film.mp4 960x540
    mp4 clip.mp4 640x360
    webm film.webm 960x540
    # The players' own scripts are never run by the engine, which reads the page's text; a page
    # names them as sites do.
    echo '/* hls.js stands here */' >"$M/lib/hls.min.js"
    echo '/* video.js stands here */' >"$M/lib/video.min.js"
    # far/ holds the same media, its pages their own addresses.
    local far="$W/www/far/firstpiece" f
    [ ! -L "$far" ] || rm -f "$far"
    mkdir -p "$far"
    chmod 755 "$W/www/far" "$far"
    for f in one p1 p2 p3 film.mp4 clip.mp4 film.webm lib; do ln -sfn "../../firstpiece/$f" "$far/$f"; done
}
page() { # folder name title body
    printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%s</title>\n%s\n</head>\n<body>\n%s\n</body></html>\n' \
        "$3" '<script src="lib/hls.min.js"></script><script src="lib/video.min.js"></script>' "$4" >"$1/$2.html"
    chmod 644 "$1/$2.html"
}
# The pages of server; the players a script sets up are named by their whole address, as from a
# site's CDN, the <video> elements' own files by the page's.
make_pages() { # server
    local at="$BASE${root[$1]}" dir="$W/www${root[$1]}" players
    page "$dir" one "One player" '<h1>One player</h1>
<video controls width="640" height="360" src="one/stream.m3u8"></video>'
    players=$(cat <<EOT
<video id="first" controls></video>
<video id="second" controls></video>
<video id="third" controls></video>
<video id="x" class="video-js" controls></video>
<script>
if (Hls.isSupported()) {
  var first = new Hls(); first.loadSource('$at/p1/master.m3u8'); first.attachMedia(document.getElementById('first'));
  var second = new Hls(); second.loadSource('$at/p2/master.m3u8'); second.attachMedia(document.getElementById('second'));
  var third = new Hls(); third.loadSource('$at/p3/master.m3u8'); third.attachMedia(document.getElementById('third'));
}
var x = videojs('x', {sources: [{src: '$at/film.mp4', type: 'video/mp4'}]});
</script>
EOT
    )
    page "$dir" scripted "Script players" "<h1>Script players</h1>
$players"
    page "$dir" file "Script players after a file" "<h1>Script players after a file</h1>
<video controls src=\"clip.mp4\"></video>
$players"
    page "$dir" made "A video the script makes" '<h1>A video the script makes</h1>
<div id="slot"></div>
<video controls muted autoplay src="clip.mp4"></video>
<script>
var v = document.createElement("video"); v.muted = true; v.autoplay = true;
v.src = ["film", ".webm"].join(""); document.getElementById("slot").appendChild(v);
</script>'
    # The pages touching no media, their includes written in.
    local name
    for name in analytics json-list components rendered; do
        PAGES="$here/../../tests/reelgrab/pages" perl -0pe \
            's{/\*include ([^*]+)\*/}{local $/; open(my $f, "<", "$ENV{PAGES}/$1") or die "$1: $!"; <$f>}ge; s{%VIDEO%}{clip.mp4}g' \
            "$here/../../tests/reelgrab/pages/no-media/$name.html" >"$dir/$name.html"
        chmod 644 "$dir/$name.html"
    done
}
declare -A expected=([one]=one/seg0.ts [scripted]=p1/seg0.ts [file]=clip.mp4 [made]=film.webm [analytics]=clip.mp4
    [json-list]=clip.mp4 [components]=clip.mp4 [rendered]=clip.mp4)

# --- one run --------------------------------------------------------------------------------------
# Runs label's Reelgrab on page from server with a HOME of its own; appends the seconds to the
# first piece and to the exit to first[key] and ends[key], keeps what it fetched first in piece[key]
# and every request in fetched[key] (key: page/server/label).
declare -A first ends piece ok fetched
# Where the time before the first piece goes, from the helper's log (seconds from the start):
# the engine library loaded, the page read, the video chosen.
phases=(loaded read chosen)
declare -A pattern=([loaded]="Load Library From" [read]="INFO  sniffed " [chosen]="Downloader set url as")
declare -A loaded read chosen
one_run() { # page server label
    local key="$1/$2/$3" home from t0 t1 code=0 line
    home=$(mktemp -d "$W/home-XXXXXX")
    mkdir -m 700 "$home/run"
    from=$(wc -l <"$W/access.log")
    local vars
    helper_vars "$home"
    t0=$EPOCHREALTIME
    env -i "${vars[@]}" "${program[$3]}" -u "$BASE${root[$2]}/$1.html" >"$W/last.out" 2>"$W/last.err" || code=$?
    t1=$EPOCHREALTIME
    # The helper's first GET of a piece by when it came in (nginx logs a request when it ends). Not
    # the running page's: its browser fetches media too and says what for ($7), which no download
    # does, and the page-loading child looks at a response's first kilobyte ($8, its range).
    line=$(awk -v from="$from" -v t0="$t0" 'NR > from && $4 == "GET" && $7 == "-" && $8 != "bytes=0-1023" && $1 ~ /\.(ts|m4s|mp4|webm)$/ {
            at = $5 - $6; if (best == "" || at < best) { best = at; path = $1 } }
        END { if (best != "") printf "%.3f %s", best - t0, path }' "$W/access.log")
    if [ "$code" = 0 ] && [ -s "$(cat "$W/last.out")" ] && [ -n "$line" ]; then
        ok[$key]=$(( ${ok[$key]:-0} + 1 ))
        first[$key]+="${line%% *} "
        ends[$key]+="$(elapsed "$t0" "$t1") "
        piece[$key]="${line#* "${root[$2]}"/}"
    else
        say "$key: exit $code, saved '$(cat "$W/last.out")', first piece '${line:-none}'"
        tail -3 "$W/last.err" >&2
    fi
    # What the run asked of the server, in order of arrival (the last run's is kept).
    # What the running page's browser asked is marked "page", the child's look at a first kilobyte "peek".
    fetched[$key]=$(awk -v from="$from" 'NR > from { printf "%.3f %s %s %s %s\n", $5 - $6, $4, $1, $7, $8 }' "$W/access.log" | sort -s -g -k1,1 |
        awk -v root="${root[$2]}/" '{ p = index($3, root) == 1 ? substr($3, length(root) + 1) : $3
            by = $4 != "-" ? "page " : $5 == "bytes=0-1023" ? "peek " : ""
            printf "%s%s%s%s", sep, by, $2 == "GET" ? "" : $2 " ", p; sep = ", " }')
    mkdir -p "$W/logs"
    find "$home/.local/share/ReelgrabKit/aLogs" -name 'standalone-*.log' -exec cat {} + >"$W/logs/$1-$2-$3.log" 2>/dev/null || true
    local phase stamp
    for phase in "${phases[@]}"; do
        stamp=$(grep -h -m1 -F "${pattern[$phase]}" "$W/logs/$1-$2-$3.log" | cut -c1-23)
        # The helper ran without TZ: its log's times are in the system's zone.
        [ -z "$stamp" ] || declare -g "${phase}[$key]+=$(elapsed "$t0" "$(env -u TZ date -d "$stamp" +%s.%N)") "
    done
    rm -rf "$home"
}

# --- figures --------------------------------------------------------------------------------------
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (!NR) print "-"; else printf "%.3f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The nearest-rank 90th percentile.
p90() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (!NR) print "-"; else { i = int(NR * 0.9); if (i < NR * 0.9) i++; printf "%.3f\n", v[i] } }'; }

install_peers nginx-light curl ffmpeg
make_media
start_nginx
for s in "${servers[@]}"; do make_pages "$s"; done
say "serving $W/www at $BASE"
load_before=$(uptime)
for round in $(seq "$runs"); do
    say "round $round of $runs"
    for p in "${pages[@]}"; do
        for s in "${servers[@]}"; do
            for label in "${labels[@]}"; do one_run "$p" "$s" "$label"; done
        done
    done
done
load_after=$(uptime)

echo
echo "First media piece after a download's start ($(nproc) cores, loopback nginx, $runs alternated runs each;"
echo "far: every answer 100 ms late)"
printf '%-9s %-7s %-10s %-24s %-12s %-6s %s\n' page server build "first piece median/p90" "exit median" saved "first piece"
for p in "${pages[@]}"; do
    for s in "${servers[@]}"; do
        for label in "${labels[@]}"; do
            key="$p/$s/$label"
            # shellcheck disable=SC2086
            printf '%-9s %-7s %-10s %-24s %-12s %-6s %s%s\n' "$p" "$s" "$label" \
                "$(median ${first[$key]:-}) / $(p90 ${first[$key]:-}) s" "$(median ${ends[$key]:-}) s" \
                "${ok[$key]:-0}/$runs" "${piece[$key]:-none}" \
                "$([ "${piece[$key]:-}" = "${expected[$p]}" ] || echo " (the first player's is ${expected[$p]})")"
        done
    done
done
echo
echo "Where the time to the first piece goes (medians, seconds from the start; from the helper's log):"
printf '%-9s %-7s %-10s %-14s %-10s %-12s %s\n' page server build "library loaded" "page read" "video chosen" "first piece"
for p in "${pages[@]}"; do
    for s in "${servers[@]}"; do
        for label in "${labels[@]}"; do
            key="$p/$s/$label"
            # shellcheck disable=SC2086
            printf '%-9s %-7s %-10s %-14s %-10s %-12s %s\n' "$p" "$s" "$label" "$(median ${loaded[$key]:-})" \
                "$(median ${read[$key]:-})" "$(median ${chosen[$key]:-})" "$(median ${first[$key]:-})"
        done
    done
done
echo
echo "Requests of each page's last run, in order of arrival:"
for p in "${pages[@]}"; do
    for s in "${servers[@]}"; do
        for label in "${labels[@]}"; do
            printf '  %-9s %-5s %-10s %s\n' "$p" "$s" "$label" "${fetched[$p/$s/$label]:-}"
        done
    done
done
echo
echo "load before: $load_before"
echo "load after:  $load_after"
[ "${CORVIDASH_BENCH_KEEP:-0}" != 1 ] || echo "helper logs of each page's last run: $W/logs"
