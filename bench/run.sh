#!/bin/bash
# Side-by-side benchmark of the in-place conversion: kotobane against glibc iconv, nkf and the
# floors: a copy to a temporary file and back, and the durable floor, which also flushes the
# new file to disk before it renames it over the old one and flushes the directory (what
# kotobane does to leave every file wholly old or wholly new after a crash), and the single pass
# with its flush, one copy written and flushed: the physical floor of a durable conversion in
# place. For the small files the floors also run as one process over all of them
# (bench/floor.cc), as kotobane does. Every row is the median of several runs, interleaved with its rivals, and is given as
# ratios. Everything it makes stays under --out.
#
#   bench/run.sh --kotobane PATH [--gbench PATH] [--floor PATH] [--driver PATH] [--out DIR]
#                [--size-mb N] [--small N] [--runs N] [--rss-sizes "10 100"] [--baseline PATH]
#
# --baseline adds another build of the command (an older one, say) to every row, interleaved
# with the rest, so that a before/after comparison comes from one run. --driver names
# bench/convert_driver, the codec in place through its one entry, for the rows of the
# conversions through Unicode (CP932 and UTF-8), beside the command's own options for them
# where the command has them (--to, --from).
#
# Needs /usr/share/edict/edict, iconv, nkf and /usr/bin/time (see .ci/steps/30-bench.sh).
set -euo pipefail

kotobane=""
baseline=""
gbench=""
floor=""
driver=""
out="build/bench"
size_mb=100
small_count=2000
runs=5
rss_sizes="10 100"
while [ $# -gt 0 ]; do
    case "$1" in
        --kotobane) kotobane=$2; shift 2 ;;
        --gbench) gbench=$2; shift 2 ;;
        --floor) floor=$2; shift 2 ;;
        --driver) driver=$2; shift 2 ;;
        --baseline) baseline=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --size-mb) size_mb=$2; shift 2 ;;
        --small) small_count=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --rss-sizes) rss_sizes=$2; shift 2 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[ -x "$kotobane" ] || { echo "--kotobane must name the built command" >&2; exit 2; }
kotobane=$(realpath "$kotobane")
[ -z "$gbench" ] || gbench=$(realpath "$gbench")
[ -z "$floor" ] || floor=$(realpath "$floor")
[ -z "$driver" ] || driver=$(realpath "$driver")
[ -z "$baseline" ] || baseline=$(realpath "$baseline")
edict=/usr/share/edict/edict
for tool in iconv nkf /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
[ -f "$edict" ] || { echo "missing: $edict (package edict)" >&2; exit 2; }

mkdir -p "$out"
out=$(realpath "$out")
data="$out/data"
work="$out/work"
mkdir -p "$data" "$work/tmp"
# kotobane's temporary file, and every rival's, on the same file system as the files.
export TMPDIR="$work/tmp"
export LC_ALL=C

# --- Inputs -------------------------------------------------------------------------------
# The lines of edict without 0x8F are plain JIS X 0208, which iconv converts both ways.
base="$data/edict-0208.euc"
[ -s "$base" ] || grep -v $'\x8f' "$edict" > "$base"

# A text of about N MB, the base repeated and cut at a line end.
make_text() {  # size_mb euc_out sjis_out
    local bytes=$(( $1 * 1000000 )) euc=$2 sjis=$3
    if [ ! -s "$euc" ]; then
        local copies=$(( bytes / $(stat -c %s "$base") + 1 ))
        (set +o pipefail; for _ in $(seq "$copies"); do cat "$base"; done | head -c "$bytes") |
            sed '$d' > "$euc.part"
        mv "$euc.part" "$euc"
    fi
    if [ ! -s "$sjis" ]; then
        cp "$euc" "$sjis.part"
        (cd "$(dirname "$sjis")" && "$kotobane" /D /C "$(basename "$sjis").part" >/dev/null 2>&1)
        mv "$sjis.part" "$sjis"
    fi
}

make_text "$size_mb" "$data/big.euc" "$data/big.sjis"
for mb in $rss_sizes; do make_text "$mb" "$data/rss$mb.euc" "$data/rss$mb.sjis"; done

# The same text as Windows writes it (CP932, which has the Shift_JIS codes, with CR LF), and
# as UTF-8 (iconv's).
make_unicode_texts() {  # euc cp932_crlf utf8
    if [ ! -s "$2" ]; then
        cp "$1" "$2.part"
        (cd "$(dirname "$2")" && "$kotobane" /D "$(basename "$2").part" >/dev/null 2>&1)
        mv "$2.part" "$2"
    fi
    [ -s "$3" ] || { iconv -f EUC-JP -t UTF-8 "$1" > "$3.part" && mv "$3.part" "$3"; }
}
make_unicode_texts "$data/big.euc" "$data/big.crlf.cp932" "$data/big.utf8"
for mb in $rss_sizes; do
    make_unicode_texts "$data/rss$mb.euc" "$data/rss$mb.crlf.cp932" "$data/rss$mb.utf8"
done

# Whether this build of the command has the options of the conversions through Unicode.
probe="$work/probe.txt"
printf 'a\n' > "$probe"
unicode_options=false
(cd "$work" && "$kotobane" /U --to=utf-8 probe.txt >/dev/null 2>&1) && unicode_options=true
rm -f "$probe"

# The same text in each encoding that has a reader and a writer of its own (the command's
# conversion from UTF-8), when this build has them.
new_encodings="iso-2022-jp utf-16 euc-jis-2004 shift_jis-2004 euc-jp-ms"
new_options=false
printf 'a\n' > "$probe"
(cd "$work" && "$kotobane" -q --from=utf-8 --to=utf-16 --stdout probe.txt >/dev/null 2>&1) &&
    new_options=true
rm -f "$probe"
if $new_options; then
    for e in $new_encodings; do
        [ -s "$data/big.$e" ] || "$kotobane" -q --from=utf-8 --to="$e" --stdout "$data/big.utf8" \
            > "$data/big.$e"
    done
fi

# Small files of about 10 KB each, cut at line ends, and their Shift_JIS form.
small_euc="$data/small-euc-$small_count"
small_sjis="$data/small-sjis-$small_count"
if [ ! -d "$small_euc" ]; then
    mkdir -p "$small_euc.part"
    (set +o pipefail; head -c $(( small_count * 10240 + 1000000 )) "$data/big.euc") |
        split -C 10240 -a 5 -d - "$small_euc.part/f"
    find "$small_euc.part" -type f | sort | tail -n +$(( small_count + 1 )) | xargs -r rm -f
    mv "$small_euc.part" "$small_euc"
fi
if [ ! -d "$small_sjis" ]; then
    cp -r "$small_euc" "$small_sjis.part"
    (cd "$data" && "$kotobane" /D /C "$(basename "$small_sjis").part/*" >/dev/null 2>&1)
    mv "$small_sjis.part" "$small_sjis"
fi

# --- Sanity: kotobane and iconv agree on the real text ------------------------------------
# (A path that begins with "/" would be an option: kotobane is always given relative paths.)
cp "$data/big.euc" "$work/check"
(cd "$work" && "$kotobane" /D /C check >/dev/null 2>&1)
iconv -f EUC-JP -t SHIFT_JIS "$data/big.euc" | cmp -s - "$work/check" ||
    { echo "kotobane /D /C and iconv disagree on the text" >&2; exit 1; }
(cd "$work" && "$kotobane" /U /C check >/dev/null 2>&1)
cmp -s "$data/big.euc" "$work/check" || { echo "/U /C does not undo /D /C" >&2; exit 1; }
rm -f "$work/check"

# The codec in place and iconv agree on the conversions through Unicode.
if [ -n "$driver" ]; then
    cp "$data/big.crlf.cp932" "$work/check"
    "$driver" cp932 utf-8 unix "$work/check" "$work/tmp/check" >/dev/null 2>&1 ||
        { echo "the codec refuses the CP932 text" >&2; exit 1; }
    iconv -f CP932 -t UTF-8 "$data/big.crlf.cp932" | tr -d '\r' | cmp -s - "$work/check" ||
        { echo "the codec and iconv disagree on CP932 to UTF-8" >&2; exit 1; }
    "$driver" utf-8 cp932 windows "$work/check" "$work/tmp/check" >/dev/null 2>&1 &&
        cmp -s "$data/big.crlf.cp932" "$work/check" ||
        { echo "UTF-8 to CP932 does not undo CP932 to UTF-8" >&2; exit 1; }
    rm -f "$work/check" "$work/tmp/check"
fi

# --- Timing ---------------------------------------------------------------------------------
# Each contestant runs on a fresh copy of its input; only the command itself is timed.
tmp="$work/tmp/rival"
now() { local t=${EPOCHREALTIME/./}; echo "$t"; }  # microseconds

run_one() {  # kind input command...; prints microseconds
    local kind=$1 input=$2; shift 2
    rm -rf "$work/target"
    if [ "$kind" = dir ]; then cp -r "$input" "$work/target"; else cp "$input" "$work/target"; fi
    sync -f "$work" 2>/dev/null || true
    local t0 t1
    t0=$(now)
    (cd "$work" && TARGET=target TMP="$tmp" bash -c "$*" >/dev/null 2>&1)
    t1=$(now)
    echo $(( t1 - t0 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times
declare -a order
# A group of contestants doing the same work on the same input, run interleaved.
measure() {  # group kind input name command [name command ...]
    local group=$1 kind=$2 input=$3; shift 3
    local -a names=() commands=()
    while [ $# -gt 0 ]; do names+=("$1"); commands+=("$2"); shift 2; done
    local r i
    for r in $(seq "$runs"); do
        for i in "${!names[@]}"; do
            times["$group|${names[$i]}"]+="$(run_one "$kind" "$input" "${commands[$i]}") "
        done
    done
    order+=("$group")
    for i in "${!names[@]}"; do times["$group|names"]+="${names[$i]}|"; done
}

K="$kotobane"
# The baseline's contestant for a row: its name and command, or nothing.
baseline_for() {  # options target
    [ -n "$baseline" ] && printf '%s\n%s\n' "baseline $1" "'$baseline' $1 \"$2\""
    return 0
}
floor_file='cat "$TARGET" > "$TMP" && cp "$TMP" "$TARGET"'
durable_file='cat "$TARGET" > "$TMP" && cp "$TMP" "$TARGET.new" && sync "$TARGET.new" && mv "$TARGET.new" "$TARGET" && sync .'
# The physical floor of a durable conversion in place: one copy written and flushed.
single_pass='cat "$TARGET" > "$TMP" && sync "$TMP"'
floor_dir='for f in "$TARGET"/*; do cat "$f" > "$TMP" && cp "$TMP" "$f" || exit 1; done'
# The one-process floors of the small files, when bench/floor.cc is built.
small_floors=()
if [ -n "$floor" ]; then
    small_floors=("one-process floor" "'$floor' \"\$TMP\" \"\$TARGET\"/*"
        "one-process durable floor" "'$floor' --durable \"\$TMP\" \"\$TARGET\"/*")
fi

echo "building done; timing $runs interleaved runs of each row" >&2
mapfile -t B < <(baseline_for "/D /C" "\$TARGET")
measure "EUC-JP to Shift_JIS, ${size_mb} MB" file "$data/big.euc" \
    "kotobane /D /C" "'$K' /D /C \"\$TARGET\"" \
    "kotobane /D /C --strict" "'$K' /D /C --strict \"\$TARGET\"" \
    "kotobane /D /C --check" "'$K' /D /C --check \"\$TARGET\"" \
    "${B[@]}" \
    "iconv pipeline" 'iconv -f EUC-JP -t SHIFT_JIS "$TARGET" > "$TMP" && cp "$TMP" "$TARGET"' \
    "nkf -x -E -s" 'nkf -x -E -s --overwrite "$TARGET"' \
    "floor" "$floor_file" \
    "durable floor" "$durable_file" \
    "single pass with its flush" "$single_pass"
mapfile -t B < <(baseline_for "/U /C" "\$TARGET")
measure "Shift_JIS to EUC-JP, ${size_mb} MB" file "$data/big.sjis" \
    "kotobane /U /C" "'$K' /U /C \"\$TARGET\"" \
    "${B[@]}" \
    "iconv pipeline" 'iconv -f SHIFT_JIS -t EUC-JP "$TARGET" > "$TMP" && cp "$TMP" "$TARGET"' \
    "nkf -x -S -e" 'nkf -x -S -e --overwrite "$TARGET"' \
    "floor" "$floor_file" \
    "durable floor" "$durable_file" \
    "single pass with its flush" "$single_pass"
mapfile -t B < <(baseline_for "/D" "\$TARGET")
measure "EUC-JP to Shift_JIS with CR LF, ${size_mb} MB" file "$data/big.euc" \
    "kotobane /D" "'$K' /D \"\$TARGET\"" \
    "${B[@]}" \
    "iconv pipeline" 'iconv -f EUC-JP -t SHIFT_JIS "$TARGET" | sed "s/\$/\r/" > "$TMP" && cp "$TMP" "$TARGET"' \
    "nkf -x -E -s -Lw" 'nkf -x -E -s -Lw --overwrite "$TARGET"' \
    "floor" "$floor_file" \
    "durable floor" "$durable_file" \
    "single pass with its flush" "$single_pass"
mapfile -t B < <(baseline_for "/U" "\$TARGET")
measure "Shift_JIS with CR LF to EUC-JP, ${size_mb} MB" file "$data/big.crlf.cp932" \
    "kotobane /U" "'$K' /U \"\$TARGET\"" \
    "${B[@]}" \
    "iconv pipeline" 'iconv -f SHIFT_JIS -t EUC-JP "$TARGET" | tr -d "\r" > "$TMP" && cp "$TMP" "$TARGET"' \
    "nkf -x -S -e -Lu" 'nkf -x -S -e -Lu --overwrite "$TARGET"' \
    "floor" "$floor_file" \
    "durable floor" "$durable_file" \
    "single pass with its flush" "$single_pass"
# The conversions through Unicode: the command's options where this build has them, the codec
# in place through its one entry (bench/convert_driver: converted into the temporary file,
# then copied back as the floor copies), and the iconv pipeline.
if [ -n "$driver" ]; then
    D="$driver"
    command_rows=()
    $unicode_options && command_rows=("kotobane /U --to=utf-8" "'$K' /U --to=utf-8 \"\$TARGET\"")
    measure "CP932 with CR LF to UTF-8 with LF (/U --to=utf-8), ${size_mb} MB" file \
        "$data/big.crlf.cp932" \
        "${command_rows[@]}" \
        "codec in place" "'$D' cp932 utf-8 unix \"\$TARGET\" \"\$TMP\"" \
        "iconv pipeline" 'iconv -f CP932 -t UTF-8 "$TARGET" > "$TMP" && cp "$TMP" "$TARGET"' \
        "floor" "$floor_file" \
        "durable floor" "$durable_file"
    command_rows=()
    $unicode_options && command_rows=("kotobane /D --from=utf-8" "'$K' /D --from=utf-8 \"\$TARGET\"")
    measure "UTF-8 with LF to CP932 with CR LF (/D --from=utf-8), ${size_mb} MB" file \
        "$data/big.utf8" \
        "${command_rows[@]}" \
        "codec in place" "'$D' utf-8 cp932 windows \"\$TARGET\" \"\$TMP\"" \
        "iconv pipeline" 'iconv -f UTF-8 -t CP932 "$TARGET" > "$TMP" && cp "$TMP" "$TARGET"' \
        "floor" "$floor_file" \
        "durable floor" "$durable_file"
    for source in euc sjis; do
        name=$([ $source = euc ] && echo EUC-JP || echo Shift_JIS)
        from=$([ $source = euc ] && echo euc-jp || echo shift_jis)
        command_rows=()
        $unicode_options && command_rows=(
            "kotobane --to=utf-8" "'$K' --to=utf-8 \"\$TARGET\""
            "kotobane --from=$from --to=utf-8" "'$K' --from=$from --to=utf-8 \"\$TARGET\"")
        measure "$name to UTF-8, recognised or given, ${size_mb} MB" file "$data/big.$source" \
            "${command_rows[@]}" \
            "codec in place, recognised" "'$D' $from utf-8 kept --recognise \"\$TARGET\" \"\$TMP\"" \
            "codec in place, given" "'$D' $from utf-8 kept \"\$TARGET\" \"\$TMP\"" \
            "iconv pipeline" "iconv -f $from -t UTF-8 \"\$TARGET\" > \"\$TMP\" && cp \"\$TMP\" \"\$TARGET\"" \
            "floor" "$floor_file"
    done
fi
# The encodings with readers and writers of their own, from UTF-8 and to it, beside UTF-8 to
# CP932 on the same text (the code alone: line ends as they are).
if $new_options; then
    for e in $new_encodings; do
        measure "UTF-8 to $e, beside UTF-8 to CP932, ${size_mb} MB" file "$data/big.utf8" \
            "kotobane --from=utf-8 --to=cp932" "'$K' --from=utf-8 --to=cp932 \"\$TARGET\"" \
            "kotobane --from=utf-8 --to=$e" "'$K' --from=utf-8 --to=$e \"\$TARGET\"" \
            "floor" "$floor_file"
        measure "$e to UTF-8, ${size_mb} MB" file "$data/big.$e" \
            "kotobane --from=$e --to=utf-8" "'$K' --from=$e --to=utf-8 \"\$TARGET\"" \
            "floor" "$floor_file"
    done
fi
mapfile -t B < <(baseline_for "/D /C" "\$TARGET/*")
measure "EUC-JP to Shift_JIS, $small_count files of 10 KB" dir "$small_euc" \
    "kotobane /D /C" "'$K' /D /C \"\$TARGET/*\"" \
    "${B[@]}" \
    "iconv pipeline" 'for f in "$TARGET"/*; do iconv -f EUC-JP -t SHIFT_JIS "$f" > "$TMP" && cp "$TMP" "$f" || exit 1; done' \
    "nkf -x -E -s" 'nkf -x -E -s --overwrite "$TARGET"/*' \
    "floor" "$floor_dir" \
    "${small_floors[@]}"
mapfile -t B < <(baseline_for "/U /C" "\$TARGET/*")
measure "Shift_JIS to EUC-JP, $small_count files of 10 KB" dir "$small_sjis" \
    "kotobane /U /C" "'$K' /U /C \"\$TARGET/*\"" \
    "${B[@]}" \
    "iconv pipeline" 'for f in "$TARGET"/*; do iconv -f SHIFT_JIS -t EUC-JP "$f" > "$TMP" && cp "$TMP" "$f" || exit 1; done' \
    "nkf -x -S -e" 'nkf -x -S -e --overwrite "$TARGET"/*' \
    "floor" "$floor_dir" \
    "${small_floors[@]}"

# --- Peak memory ----------------------------------------------------------------------------
peak_kb() {  # input command: the peak of that one process, in KB, with no shell around it
    local input=$1; shift
    # The small files' rows leave a directory at the name, into which cp would copy the file.
    rm -rf "$work/target"
    cp "$input" "$work/target"
    (cd "$work" && TARGET=target && TMP="$tmp" &&
        eval "/usr/bin/time -f %M -o '$work/rss' $*" >/dev/null 2>&1) || true
    tail -n 1 "$work/rss"
}

# --- Report ---------------------------------------------------------------------------------
secs() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(uname -sr)"
echo "Median of $runs interleaved runs; ratios are time / floor time, time / durable floor time"
echo "(the one-process durable floor for the small files), time / the single pass with its flush"
echo "(where the group has it) and rival time / kotobane time."
echo
echo "| Work | Command | Median s | x floor | x durable | x single pass | x kotobane |"
echo "|---|---|---:|---:|---:|---:|---:|"
for group in "${order[@]}"; do
    IFS='|' read -r -a names <<< "${times["$group|names"]}"
    floor_us=$(echo "${times["$group|floor"]}" | tr ' ' '\n' | grep . | median)
    durable_us=""
    for candidate in "one-process durable floor" "durable floor"; do
        if [ -z "$durable_us" ] && [ -n "${times["$group|$candidate"]:-}" ]; then
            durable_us=$(echo "${times["$group|$candidate"]}" | tr ' ' '\n' | grep . | median)
        fi
    done
    pass_us=""
    if [ -n "${times["$group|single pass with its flush"]:-}" ]; then
        pass_us=$(echo "${times["$group|single pass with its flush"]}" | tr ' ' '\n' | grep . | median)
    fi
    kotobane_us=""
    for name in "${names[@]}"; do
        [ -n "$name" ] || continue
        us=$(echo "${times["$group|$name"]}" | tr ' ' '\n' | grep . | median)
        # The first row of the command, or of the codec in place where the command has none.
        ours=false
        [[ "$name" == kotobane* || "$name" == codec* ]] && ours=true
        $ours && [ -z "$kotobane_us" ] && kotobane_us=$us
        vs="-"
        [ -n "$kotobane_us" ] && ! $ours && vs=$(ratio "$us" "$kotobane_us")
        durable="-"
        [ -n "$durable_us" ] && durable=$(ratio "$us" "$durable_us")
        pass="-"
        [ -n "$pass_us" ] && pass=$(ratio "$us" "$pass_us")
        echo "| $group | $name | $(secs "$us") | $(ratio "$us" "$floor_us") | $durable | $pass | $vs |"
    done
done

echo
echo "| Peak resident memory, KB | $(for mb in $rss_sizes; do printf '%s MB | ' "$mb"; done)"
echo "|---|$(for _ in $rss_sizes; do printf -- '---:|'; done)"
rss_row() {  # label command-with-$TARGET suffix(euc|sjis)
    local label=$1 command=$2 kind=$3 row="| $1 |"
    for mb in $rss_sizes; do row+=" $(peak_kb "$data/rss$mb.$kind" "$command") |"; done
    echo "$row"
}
rss_row "kotobane /D /C" "'$K' /D /C \"\$TARGET\"" euc
rss_row "kotobane /U /C" "'$K' /U /C \"\$TARGET\"" sjis
rss_row "kotobane /D" "'$K' /D \"\$TARGET\"" euc
rss_row "kotobane /U" "'$K' /U \"\$TARGET\"" sjis
rss_row "iconv -f EUC-JP -t SHIFT_JIS" 'iconv -f EUC-JP -t SHIFT_JIS "$TARGET" > "$TMP"' euc
rss_row "nkf -x -E -s --overwrite" 'nkf -x -E -s --overwrite "$TARGET"' euc
if [ -n "$baseline" ]; then
    rss_row "baseline /D /C" "'$baseline' /D /C \"\$TARGET\"" euc
    rss_row "baseline /U /C" "'$baseline' /U /C \"\$TARGET\"" sjis
fi
if [ -n "$driver" ]; then
    rss_row "codec in place, CP932 to UTF-8 (/U)" "'$driver' cp932 utf-8 unix \"\$TARGET\" \"\$TMP\"" crlf.cp932
    rss_row "codec in place, UTF-8 to CP932 (/D)" "'$driver' utf-8 cp932 windows \"\$TARGET\" \"\$TMP\"" utf8
    rss_row "codec in place, recognised to UTF-8" "'$driver' euc-jp utf-8 kept --recognise \"\$TARGET\" \"\$TMP\"" euc
fi
if $unicode_options; then
    rss_row "kotobane /U --to=utf-8" "'$K' /U --to=utf-8 \"\$TARGET\"" crlf.cp932
    rss_row "kotobane /D --from=utf-8" "'$K' /D --from=utf-8 \"\$TARGET\"" utf8
    rss_row "kotobane --to=utf-8" "'$K' --to=utf-8 \"\$TARGET\"" euc
fi
rss_row "cat (floor)" 'cat "$TARGET" > "$TMP"' euc
rm -rf "$work/target" "$work/rss" "$tmp"

# --- The converters with their streams alone ----------------------------------------------
if [ -n "$gbench" ]; then
    echo
    echo "Converters with their streams, file to file in the page cache (Google Benchmark):"
    KOTOBANE_BENCH_INPUT="$data/rss${rss_sizes%% *}.euc" KOTOBANE_BENCH_DIR="$work/tmp" \
        "$gbench" ${GBENCH_ARGS:-} --benchmark_counters_tabular=true 2>&1 | grep -v '^\*\*\*'
fi
