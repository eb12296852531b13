#!/usr/bin/env bash
# The page run's speed beside a bare headless Chromium: five pages whose video only a running
# page shows, served by the engine bench's loopback nginx, whose access log says when each request
# began. Each is counted from its own first request of the page to its first request of the page's
# video (a playlist or a piece of it), as the server saw them:
#   made      a <video> the page's script makes
#   hlsjs     hls.js playing an HLS stream in the page's <video>
#   config    a <video> made from a fetched configuration
#   timer     a <video> a 300 ms timer makes
#   first     a script-made <video> placed before the page's own static one
# The helper (`Reelgrab -u`, a clean HOME every run) is counted to its download's request, not to
# what its running page's browser fetched (a browser says what a request is for, a download does
# not) nor to the page-loading child's look at a first kilobyte. Chromium is counted to its
# page's request of the video. Medians over the runs; the goal is the helper within 1.5 times
# Chromium on every page. Several builds are compared run by run, alternating:
#   run-page-run-bench.sh [LABEL=]REELGRAB...
# or `cmake --build BUILD --target run_page_run_bench` for the tree's own Reelgrab.
# Without chromium (`apt-get install chromium`) only the helper is measured, and it says so.
# Also printed, per page, where the helper's time goes: by its log, the page's text read and the
# decision; by the server, its page browser's request of the page and that page's of its video.
# Environment: FENNIX_BENCH_RUNS (runs of each page and program, default 7), FENNIX_BENCH_ONLY
# ("made hlsjs config timer first" picks pages), FENNIX_PAGE_RUN_SPARE (the page_run_spare
# program: each build also run on the running application's road, LABEL+warm: the queue's spare
# helper, waited for until its page browser is ready, then handed the download; the build target
# gives it; FENNIX_BENCH_WARM=0 leaves that road out, FENNIX_BENCH_WARM="LABEL..." takes it for
# those builds alone: one without the page browser's "ready" never starts), and the engine bench's
# CORVIDASH_BENCH_DIR / CORVIDASH_BENCH_KEEP.
set -euo pipefail
export LC_ALL=C

usage="usage: $0 [LABEL=]REELGRAB..."
here="$(dirname "$(realpath "$0")")"
# shellcheck source=bench/engine/bench-builds.sh
. "$here/../engine/bench-builds.sh"
take_builds "$@"
spare_driver="${FENNIX_PAGE_RUN_SPARE:-}"
[ -z "$spare_driver" ] || [ -x "$spare_driver" ] || { echo "FENNIX_PAGE_RUN_SPARE is no program: $spare_driver" >&2; exit 2; }
warm="${FENNIX_BENCH_WARM:-1}"
if [ -n "$spare_driver" ] && [ "$warm" != 0 ]; then
    for label in "${labels[@]}"; do
        [ "$warm" = 1 ] || [[ " $warm " == *" $label "* ]] || continue
        labels+=("$label+warm")
        program[$label+warm]="${program[$label]}"
    done
fi
runs="${FENNIX_BENCH_RUNS:-7}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "FENNIX_BENCH_RUNS is no count of runs: $runs" >&2; exit 2; }
all="made hlsjs config timer first"
pages=()
for p in ${FENNIX_BENCH_ONLY:-$all}; do
    [[ " $all " == *" $p "* ]] || { echo "FENNIX_BENCH_ONLY: no page $p ($all)" >&2; exit 2; }
    pages+=("$p")
done
# shellcheck source=bench/engine/bench-server.sh
. "$here/../engine/bench-server.sh"

chromium=""
for c in chromium chromium-browser; do
    if command -v "$c" >/dev/null 2>&1; then chromium="$(command -v "$c")"; break; fi
done
[ -n "$chromium" ] || say "note: no chromium here (apt-get install chromium): only the helper is measured, without the comparison"

# --- media and pages ------------------------------------------------------------------------------
make_media() {
    M="$W/www/pagerun"
    mkdir -p "$M/lib"
    chmod 755 "$M" "$M/lib"
    say "encoding the pages' media"
    # What the running page's web engine plays whatever codecs it was built with.
    [ -s "$M/film.webm" ] || ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=640x360:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 6 -c:v libvpx -deadline realtime -b:v 1M \
        -c:a libvorbis "$M/film.webm"
    [ -s "$M/static.webm" ] || ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=320x180:rate=25" \
        -f lavfi -i "sine=frequency=220:sample_rate=48000" -t 6 -c:v libvpx -deadline realtime -b:v 500k \
        -c:a libvorbis "$M/static.webm"
    if [ ! -s "$M/hls/master.m3u8" ]; then
        mkdir -p "$M/hls"
        ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=640x360:rate=25" \
            -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 6 -c:v libvpx-vp9 -deadline realtime -g 25 \
            -c:a libopus -shortest -f hls -hls_time 2 -hls_list_size 0 -hls_segment_type fmp4 \
            -hls_fmp4_init_filename init.mp4 -hls_segment_filename "$M/hls/seg%d.m4s" "$M/hls/list.m3u8"
        printf '#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1200000,RESOLUTION=640x360\nlist.m3u8\n' >"$M/hls/master.m3u8"
    fi
    cp "$here/../../tests/reelgrab/pages/hls.js/hls.min.js" "$M/lib/hls.min.js"
    chmod -R a+rX "$M"
}
# Each page in a folder of its own: its video is told by the folder.
page() { # name title body
    mkdir -p "$M/$1"
    printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%s</title></head>\n<body>\n%s\n</body></html>\n' \
        "$2" "$3" >"$M/$1/index.html"
    ln -sfn ../film.webm "$M/$1/film.webm"
    ln -sfn ../static.webm "$M/$1/static.webm"
    ln -sfn ../hls "$M/$1/hls"
    chmod -R a+rX "$M/$1"
}
make_pages() {
    local make='function make(url) { var v = document.createElement("video"); v.muted = true; v.autoplay = true;
  v.src = url; document.getElementById("slot").appendChild(v); return v; }'
    page made "A video the script makes" "<div id=\"slot\"></div>
<script>$make
make(['film', '.webm'].join(''));</script>"
    page hlsjs "An hls.js player" '<video id="v" muted></video>
<script src="../lib/hls.min.js"></script>
<script>var v = document.getElementById("v"), h = new Hls(); h.loadSource("hls/master.m3u8"); h.attachMedia(v);
h.on(Hls.Events.MANIFEST_PARSED, function () { v.play(); });</script>'
    printf '{"video": "film.webm"}\n' >"$M/config.json"
    page config "A configured video" "<div id=\"slot\"></div>
<script>$make
fetch('config.json').then(function (r) { return r.json(); }).then(function (c) { make(c.video); });</script>"
    ln -sfn ../config.json "$M/config/config.json"
    page timer "A timer's video" "<div id=\"slot\"></div>
<script>$make
setTimeout(function () { make(['film', '.webm'].join('')); }, 300);</script>"
    page first "A made video before the page's own" "<div id=\"slot\"></div>
<video muted autoplay src=\"static.webm\"></video>
<script>$make
make(['film', '.webm'].join(''));</script>"
}
# The page's video under its folder: the film, or the HLS stream's lists and pieces.
declare -A video=([made]='film\.webm$' [hlsjs]='hls/' [config]='film\.webm$' [timer]='film\.webm$' [first]='film\.webm$')

# --- runs -----------------------------------------------------------------------------------------
declare -A took ok
# From the access log since line from: the start of the first request of the page by who (the
# helper: no sec-fetch-dest; chromium: "document"), to that of the first request of its video
# (the helper's own download: no sec-fetch-dest, not a first-kilobyte look, and not before its
# page browser asked for the page: what the helper reads of a playlist the page's text names
# while it reads that text is no download).
measure() { # from page who
    awk -v from="$1" -v pagepath="/pagerun/$2/index.html" -v re="^/pagerun/$2/.*(${video[$2]})" -v who="$3" '
        NR > from {
            at = $5 - $6
            if (who == "helper" && $1 == pagepath && $7 == "document" && (d == "" || at < d)) d = at
            mine = (who == "helper") ? ($4 == "GET" && $7 == "-" && $8 != "bytes=0-1023") : ($7 != "-")
            if (!mine) next
            if ($1 == pagepath && (p == "" || at < p)) p = at
            if ($1 ~ re) seen[++n] = at
        }
        END {
            for (i = 1; i <= n; i++)
                if ((d == "" || seen[i] >= d) && (v == "" || seen[i] < v)) v = seen[i]
            if (p != "" && v != "") printf "%.3f", v - p
        }' "$W/access.log"
}
# Where the helper's run went, as the server saw it (seconds from its first request of the page):
# its page browser's request of the page, then that page's request of its video.
browser_road() { # from page
    awk -v from="$1" -v pagepath="/pagerun/$2/index.html" -v re="^/pagerun/$2/.*(${video[$2]})" '
        NR > from {
            at = $5 - $6
            if ($1 == pagepath && $4 == "GET" && $7 == "-" && (p == "" || at < p)) p = at
            if ($1 == pagepath && $7 == "document" && (d == "" || at < d)) d = at
            if ($1 ~ re && $7 != "-" && (v == "" || at < v)) v = at
        }
        END { if (p != "") printf "%s %s", (d == "" ? "" : sprintf("%.3f", d - p)), (v == "" ? "" : sprintf("%.3f", v - p)) }' "$W/access.log"
}
# And from its log (seconds from the start of its read of the page): the text read, the decision.
phases=(run decided)
declare -A pattern=([run]="the page is run" [decided]="the page plays ")
declare -A phase_at
helper_run() { # page label
    local key="$1/helper/$2" home from code=0 t
    home=$(mktemp -d "$W/home-XXXXXX")
    mkdir -m 700 "$home/run"
    from=$(wc -l <"$W/access.log")
    local vars
    helper_vars "$home"
    if [[ "$2" == *+warm ]]; then
        mkdir -p "$home/dl"
        env -i "${vars[@]}" "$spare_driver" "$BASE/pagerun/$1/index.html" "$home/dl" "${program[$2]}" >"$W/last.out" 2>"$W/last.err" || code=$?
    else
        env -i "${vars[@]}" "${program[$2]}" -u "$BASE/pagerun/$1/index.html" >"$W/last.out" 2>"$W/last.err" || code=$?
    fi
    t=$(measure "$from" "$1" helper)
    local road
    read -r -a road <<<"$(browser_road "$from" "$1")"
    [ -z "${road[0]:-}" ] || phase_at[$key/page]+="${road[0]} "
    [ -z "${road[1]:-}" ] || phase_at[$key/video]+="${road[1]} "
    if [ "$code" = 0 ] && [ -n "$t" ]; then
        ok[$key]=$(( ${ok[$key]:-0} + 1 ))
        took[$key]+="$t "
        say "$key: $t s"
    else
        say "$key: exit $code, saved '$(cat "$W/last.out")', to the video '${t:-never}'"
        tail -3 "$W/last.err" >&2
    fi
    local log stamp phase start
    log=$(find "$home/.local/share/ReelgrabKit/aLogs" -name '*.log' -exec cat {} + 2>/dev/null | sort -s -k1,2 || true)
    # The helper ran without TZ: its log's times are in the system's zone.
    at() { env -u TZ date -d "$(grep -m1 -F "$1" <<<"$log" | cut -c1-23)" +%s.%N 2>/dev/null || true; }
    start=$(at "Sniffing Start")
    for phase in "${phases[@]}"; do
        stamp=$(grep -q -F "${pattern[$phase]}" <<<"$log" && at "${pattern[$phase]}" || true)
        [ -z "$stamp" ] || [ -z "$start" ] || phase_at[$key/$phase]+="$(elapsed "$start" "$stamp") "
    done
    rm -rf "$home"
}
chromium_run() { # page
    local key="$1/chromium" profile from pid t="" i
    profile=$(mktemp -d "$W/chromium-XXXXXX")
    from=$(wc -l <"$W/access.log")
    # A group of its own: the browser is a script that starts the real one, which starts more.
    # Its home is the profile's folder: nothing of it is left behind (crash reports included).
    HOME="$profile" setsid "$chromium" --headless=new --no-sandbox --disable-gpu --no-first-run --mute-audio --user-data-dir="$profile" \
        --autoplay-policy=no-user-gesture-required "$BASE/pagerun/$1/index.html" >/dev/null 2>&1 &
    pid=$!
    # nginx logs a request when it ends: the video's is there once it is served.
    for i in $(seq 300); do
        t=$(measure "$from" "$1" chromium)
        [ -z "$t" ] || break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -- -"$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    while kill -0 -- -"$pid" 2>/dev/null; do sleep 0.1; done
    if [ -n "$t" ]; then
        ok[$key]=$(( ${ok[$key]:-0} + 1 ))
        took[$key]+="$t "
        say "$key: $t s"
    else
        say "$key: chromium never asked for the video"
    fi
    rm -rf "$profile"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (!NR) print "-"; else printf "%.3f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

install_peers nginx-light curl ffmpeg
make_media
make_pages
start_nginx
say "serving $W/www at $BASE"
load_before=$(uptime)
for round in $(seq "$runs"); do
    say "round $round of $runs"
    for p in "${pages[@]}"; do
        [ -z "$chromium" ] || chromium_run "$p"
        for label in "${labels[@]}"; do helper_run "$p" "$label"; done
    done
done
load_after=$(uptime)

echo
echo "From the request of the page to the first request of its video ($(nproc) cores, loopback nginx,"
echo "$runs alternated runs each; medians, seconds)"
printf '%-8s %-10s %-10s %-7s %-10s %s\n' page program median runs "x chromium" "run / browser asks page / page asks video / decided"
for p in "${pages[@]}"; do
    # shellcheck disable=SC2086
    base=$(median ${took[$p/chromium]:-})
    [ -z "$chromium" ] || printf '%-8s %-10s %-10s %-7s\n' "$p" chromium "$base" "${ok[$p/chromium]:-0}/$runs"
    for label in "${labels[@]}"; do
        key="$p/helper/$label"
        # shellcheck disable=SC2086
        m=$(median ${took[$key]:-})
        # shellcheck disable=SC2086
        printf '%-8s %-10s %-10s %-7s %-10s %s / %s / %s / %s\n' "$p" "$label" "$m" "${ok[$key]:-0}/$runs" \
            "$([ -z "$chromium" ] || [ "$m" = - ] || [ "$base" = - ] && echo - || ratio "$m" "$base")" \
            "$(median ${phase_at[$key/run]:-})" "$(median ${phase_at[$key/page]:-})" "$(median ${phase_at[$key/video]:-})" \
            "$(median ${phase_at[$key/decided]:-})"
    done
done
echo
echo "load before: $load_before"
echo "load after:  $load_after"
