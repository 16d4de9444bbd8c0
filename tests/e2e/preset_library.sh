#!/usr/bin/env bash
# A large user preset library used as a person would: the stand-alone application on a display of its own with a
# window manager (openbox), no audio device, driven with xdotool. The user folder holds 2,000 presets in 40
# categories and a link to a preset pack kept elsewhere. Checked is what a person sees and the files left:
#  1. the window comes and the bar names "Default"; once the library has loaded, the popup lists the user's
#     categories below the factory presets;
#  2. the pack's preset, found and loaded through the search window, cannot be deleted: a message says where the
#     pack is, and the pack is as it was;
#  3. its save window says that a copy goes into the user's folder; OK writes the copy, the pack is as it was, and
#     the bar names the copy;
#  4. after Quit and a new start, the bar names the copy again while the library loads.
# With FM_E2E_SCREENSHOTS set to a folder, the screens of each step are saved there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, ImageMagick or python3 are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

e2e_require_tools Xvfb openbox xdotool xwininfo import convert python3 md5sum
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots preset_library_failure
presets="$HOME/Documents/Kestrum/Plugin_Presets/$title"
pack="$HOME/Shared/Pack"
e2e_start_display 1600x1000
e2e_start_window_manager

python3 "$root/tests/support/make_user_presets.py" "$presets" 2000 "$root/resources/presets/Default.fuzzmarlin_preset" ||
    fail "no user presets written"
# The pack: one preset of the user's vendor in its own category, linked into the user folder.
python3 - "$pack/Pack/Pack Lead.fuzzmarlin_preset" "$root/resources/presets/Default.fuzzmarlin_preset" <<'PY' ||
import os, re, struct, sys, zlib
data = open(sys.argv[2], "rb").read()
text = zlib.decompress(data[10:]).decode("utf-8")
end = text.index(">", text.index("<Preset"))
head = text[:end]
for key, value in {"uid": "{pack-lead}", "name": "Pack Lead", "vendor": "User", "category": "Pack"}.items():
    head = re.sub(r'\b%s="[^"]*"' % key, '%s="%s"' % (key, value), head, count=1)
raw = (head + text[end:]).encode("utf-8")
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
open(sys.argv[1], "wb").write(b"KRPB" + struct.pack("<HI", 1, len(raw)) + zlib.compress(raw, 5))
PY
    fail "no pack written"
ln -s "$pack" "$presets/Linked Pack" || fail "no link to the pack"
pack_sum() { find "$pack" -type f -exec md5sum {} + | sort; }
pack_before="$(pack_sum)"

click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) sleep 0.3 click 1 sleep 0.3; }

# Opens the popup and waits for its action strip.
open_popup()
{
    click_at $combo_x 16
    wait_for_pixel $((wx + strip_x0 + 2)) $((wy + strip_y)) 333333 || fail "the popup did not open ($colour)"
}

# Opens the popup and clicks the button of its action strip at window x, then waits for what the button opens: the
# screen point x y in one of the given colours. A click a busy machine lost (nothing opened within the wait) is given
# once more, as a person would, on the popup if it is still open or on a popup opened again.
strip_action() # button_x x y colour...
{
    local button_x="$1" x="$2" y="$3"
    shift 3
    open_popup
    click_at "$button_x" $strip_y
    wait_for_pixel "$x" "$y" "$@" && return 0
    [ "$(pixel $((wx + strip_x0 + 2)) $((wy + strip_y)))" = 333333 ] || open_popup
    click_at "$button_x" $strip_y
    wait_for_pixel "$x" "$y" "$@"
}

# Waits up to 15 s for the name in the bar to look other than it did (its checksum given).
wait_for_name_not()
{
    local deadline=$((SECONDS + 15))
    while [ "$(area_sum $(name_area))" = "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}

# The layout at 1144 x 600 (see preset_bar.sh): the combo box, the popup's action strip below it (buttons 32 wide
# with gaps of 10; for a user preset reset, save, save as, folder, search, and delete at the strip's right end),
# the search and save windows centred in the editor.
combo_x=618
strip_x0=413 strip_y=57
strip_button() { echo $((413 + 20 + $1 * 42)); }
delete_x=773
search_x=$(((1144 - 636) / 2)) search_y=$(((600 - 458) / 2))
save_x=$(((1144 - 436) / 2)) save_y=$(((600 - 258) / 2))
bar_area() { echo "400 24 $((wx + 372)) $((wy + 4))"; }
name_area() { echo "160 24 $((wx + 492)) $((wy + 4))"; }
# A spot of the popup far below its first rows: the menu's panel only when the user's categories are listed.
popup_probe_y=450

#-----------------------------------------------------------------------------------------------------------------
# 1. The start
launch_app library window_on_screen "no window"
win="$(window_id)"
read -r wx wy ww wh < <(geometry "$win")
# The first picture of the bar (the library may still be loading then).
for _ in $(seq 50); do
    [ "$(pixel $((wx + 380)) $((wy + 16)))" != 000000 ] && break
    sleep 0.1
done
[ -n "$shots" ] && cp "$work/screen.png" "$shots/library_first_frame.png"
wait_for_settled_area $(bar_area) || fail "the preset bar kept changing for a minute"
read -r wx wy ww wh < <(geometry "$(window_id)")
[ "$ww" -eq 1144 ] && [ "$wh" -eq 600 ] || fail "the window is not 1144 x 600 (${ww}x$wh)"
xdotool mousemove $((wx + 600)) $((wy + 585))
shoot library_started
default_name="$(area_sum $(name_area))"

open_popup
sleep 1
shoot library_popup
menu_colour="$(pixel $((wx + 500)) $((wy + strip_y + 40)))"
[ "$(pixel_of_last $((wx + 500)) $((wy + popup_probe_y)))" = "$menu_colour" ] ||
    fail "the popup does not list the user's categories"
xdotool key Escape
sleep 0.5
echo "start: the window came, and the popup lists the user's categories"

# 2. The pack's preset, through the search window; its delete is refused.
strip_action "$(strip_button 3)" $((wx + search_x + 30)) $((wy + search_y + 30)) 3E3E3E || fail "no search window ($colour)"
list_area="560 40 $((wx + search_x + 38)) $((wy + search_y + 40 + 30 + 2))"
empty_list="$(area_sum $list_area)"
click_at $((search_x + 300)) $((search_y + 55))
xdotool type --delay 60 "pack lead"
deadline=$((SECONDS + 15))
while [ "$(area_sum $list_area)" = "$empty_list" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "typing listed no preset"
    sleep 0.3
done
xdotool mousemove $((wx + search_x + 300)) $((wy + search_y + 40 + 30 + 19)) sleep 0.3 click --repeat 2 --delay 80 1
wait_for_name_not "$default_name" || fail "the pack's preset was not loaded"
click_at $((search_x + 615)) $((search_y + 22))
wait_for_pixel_not $((wx + search_x + 30)) $((wy + search_y + 30)) 3E3E3E || fail "the search window stayed"
pack_name="$(area_sum $(name_area))"

strip_action $delete_x $((wx + 900)) $((wy + 16)) 191919 || fail "no message over the editor ($colour)"
sleep 0.5
shoot library_delete_refused
xdotool key Return
wait_for_pixel $((wx + 900)) $((wy + 16)) 333333 || fail "the message stayed ($colour)"
[ -f "$presets/Linked Pack/Pack/Pack Lead.fuzzmarlin_preset" ] || fail "the pack's preset was deleted"
[ "$(pack_sum)" = "$pack_before" ] || fail "the pack changed"
echo "delete: refused for the pack's preset"

# 3. Save: a copy in the user's folder.
strip_action "$(strip_button 1)" $((wx + 900)) $((wy + 16)) 0C0C0C 0D0D0D || fail "no save window over the editor ($colour)"
sleep 0.5
shoot library_save_window
click_at $((save_x + 18 + 100)) $((save_y + 40 + 178))
for _ in $(seq 50); do [ -f "$presets/User/Pack/Pack Lead.fuzzmarlin_preset" ] && break; sleep 0.2; done
[ -f "$presets/User/Pack/Pack Lead.fuzzmarlin_preset" ] || fail "OK wrote no copy"
[ "$(pack_sum)" = "$pack_before" ] || fail "the pack changed"
wait_for_pixel $((wx + 900)) $((wy + 16)) 333333 || fail "the save window stayed ($colour)"
[ "$(area_sum $(name_area))" = "$pack_name" ] || fail "the bar does not name the copy"
shoot library_saved
echo "save: a copy in the user's folder, the pack as it was"

# 4. Quit and start again: the restored preset is named while the library loads.
"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit library closing
launch_app library_again window_on_screen "no window"
read -r wx wy ww wh < <(geometry "$(window_id)")
wait_for_settled_area $(bar_area) || fail "the preset bar kept changing for a minute"
[ "$(area_sum $(name_area))" = "$pack_name" ] || fail "the bar does not name the restored preset"
shoot library_restarted
[ "$(pack_sum)" = "$pack_before" ] || fail "the pack changed"
echo "restart: the bar names the saved copy"

echo "PASSED"
