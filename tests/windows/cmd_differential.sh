#!/usr/bin/env bash
# Holds wincmd to cmd.exe: every line of cmd_lines.txt runs through "wincmd /c LINE" on Linux and
# through Wine's "cmd.exe /c LINE" by way of _popen (popen_probe.exe), each in a fresh copy of the
# same folder; standard output, exit status and the folder afterwards must be the same.
#   cmd_differential.sh WINDOWS_BUILD_DIR WINCMD SHOW_ARGS
set -u
windows_build=$(realpath "$1")
wincmd=$(realpath "$2")
show_args=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
use_wine_prefix "$windows_build/wine-prefix"
work=$(mktemp -d /tmp/zivo_cmd_diff_XXXXXX)
trap 'rm -rf "$work"' EXIT

# The folder every line starts in (see the head of cmd_lines.txt).
lay_out() {
  local folder=$1 program=$2
  mkdir -p "$folder/sub" "$folder/rawdata/RIZAvazuve_1_2" "$folder/release" \
    "$folder/svp/wk/41001" "$folder/svp/wk/supervisor" "$folder/tools (x86)" \
    "$folder/svp/wk/41002" "$folder/svp/wk/.41003"
  printf 'fx\r\n' >"$folder/f.txt"
  printf 'zip' >"$folder/rawdata/RIZAvazuve_1_2.zip"
  : >"$folder/rawdata/RIZAvazuve_1_2/K-series.txt"
  : >"$folder/svp/wk/41001/x"
  : >"$folder/svp/wk/supervisor/x"
  : >"$folder/svp/wk/readme.txt"
  cp "$program" "$folder/show_args.exe"
  cp "$program" "$folder/tools (x86)/show_args.exe"
}

# What a line left in its folder: every folder, and every file but the programs with its bytes.
folder_state() {
  (cd "$1" && find . -type d | sort && find . -type f ! -name '*.exe' -exec md5sum {} + | sort)
}

# One folder laid out for each side, svp\wk\41002 hidden by Wine's attrib (which keeps the
# attribute where wincmd reads it too), and copied with its attributes for every line.
lay_out "$work/template/windows" "$windows_build/show_args.exe"
lay_out "$work/template/linux" "$show_args"
(cd "$work/template" &&
  wine cmd /c "attrib +h .\\windows\\svp\\wk\\41002 & attrib +h .\\linux\\svp\\wk\\41002" \
    </dev/null >/dev/null 2>&1)
for side in windows linux; do
  (cd "$work/template/$side" && "$wincmd" /c "dir/b /ah svp\\wk" 2>/dev/null | grep -q '^41002' ) ||
    { echo "attrib +h did not hide svp\\wk\\41002 ($side)"; exit 1; }
done
copy_template() { mkdir -p "$(dirname "$2")" && cp -a "$work/template/$1" "$2"; }

mapfile -t lines < <(grep -v -e '^#' -e '^$' "$here/cmd_lines.txt")
for n in $(seq "${#lines[@]}"); do
  copy_template windows "$work/windows/$n"
  copy_template linux "$work/linux/$n"
done

export ZIVO_A=alpha SVP_HOME=svp
for n in $(seq "${#lines[@]}"); do
  (cd "$work/linux/$n" && "$wincmd" /c "${lines[n - 1]}" >"../$n.out" 2>/dev/null </dev/null
    echo $? >"../$n.status")
done
# probe TABLE FOLDER: the lines of TABLE through cmd.exe under Wine, in FOLDER/1, FOLDER/2, ...
probe() {
  wine "$windows_build/popen_probe.exe" "$(winepath -w "$1")" "$(winepath -w "$2")" </dev/null \
    >"$work/probe.log" 2>&1 || { cat "$work/probe.log"; exit 1; }
}

# agree N: line N left the same on both sides.
agree() {
  local n=$1 windows_status
  windows_status=$(($(tr -d '\r\n' <"$work/windows/$n.status") & 255))
  cmp -s "$work/windows/$n.out" "$work/linux/$n.out" &&
    [ "$windows_status" -eq "$(cat "$work/linux/$n.status")" ] &&
    cmp -s <(folder_state "$work/windows/$n") <(folder_state "$work/linux/$n")
}

grep -v -e '^#' -e '^$' "$here/cmd_lines.txt" >"$work/table.txt"
probe "$work/table.txt" "$work/windows"

# Wine now and then fails to start a program when the machine is busy: a line whose answers
# differ runs under Wine once more, in a fresh folder, before it counts as a difference.
for n in $(seq "${#lines[@]}"); do
  agree "$n" && continue
  rm -rf "$work/again" "$work/windows/$n"*
  copy_template windows "$work/again/1"
  printf '%s\n' "${lines[n - 1]}" >"$work/again/table.txt"
  probe "$work/again/table.txt" "$work/again"
  mv "$work/again/1" "$work/windows/$n"
  mv "$work/again/1.out" "$work/windows/$n.out"
  mv "$work/again/1.status" "$work/windows/$n.status"
done

for n in $(seq "${#lines[@]}"); do
  line=${lines[n - 1]}
  if agree "$n"; then
    check "$line" true
    continue
  fi
  windows_status=$(($(tr -d '\r\n' <"$work/windows/$n.status") & 255))
  linux_status=$(cat "$work/linux/$n.status")
  check "$line" false
  echo "  cmd.exe: status $windows_status, printed: $(cat -A "$work/windows/$n.out" | tr '\n' ' ')"
  echo "  wincmd:  status $linux_status, printed: $(cat -A "$work/linux/$n.out" | tr '\n' ' ')"
  diff <(folder_state "$work/windows/$n") <(folder_state "$work/linux/$n") | sed 's/^/  /'
done
echo "cmd differential: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
