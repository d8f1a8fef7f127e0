#!/usr/bin/env bash
# The planted-link rows of the writer's save targets once more with the kernel's symlink
# protection on (fs.protected_symlinks=1, Debian's default), which some machines have off;
# the setting is put back afterwards. Needs root; skipped (77) elsewhere.
#   protected_links.sh TEXT_FILE_TEST
set -euo pipefail
setting=/proc/sys/fs/protected_symlinks
if [ "$(id -u)" != 0 ] || [ ! -w "$setting" ]; then
    echo "protected_links: needs root and a writable $setting"
    exit 77
fi
old=$(cat "$setting")
trap 'echo "$old" > "$setting"' EXIT
echo 1 > "$setting"

# Each filter must select its rows: a filter that matches nothing would pass.
run_rows() {  # test-program filter count
    local output
    output=$("$1" --gtest_filter="$2" 2>&1) || { echo "$output"; return 1; }
    grep -q "^\[  PASSED  \] $3 test" <<<"$output" || { echo "$output"; echo "protected_links: expected $3 rows of $2"; return 1; }
}
run_rows "$1" '*link_planted_by_another_user_in_a_sticky_folder' 2
echo "protected_links: the planted links were refused with the protection on"
