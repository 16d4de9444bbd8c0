#!/usr/bin/env bash
# Long preset names in other scripts, typed as a person would: the stand-alone application on a display of its own
# with a window manager (openbox) and a JACK server on its dummy driver, driven with xdotool. A name of 120 Cyrillic
# letters and one of 80 CJK characters (240 bytes of UTF-8 each: more than a file name takes with the save's
# temporary name beside it) are typed into the save window that the popup's "save as" opens. Checked are what a
# person sees and what is on disk:
#  1. OK closes the save window and no message comes up; the bar names the new preset; the user folder holds its
#     file, named after the name (cut on a character boundary) in at most 238 bytes, holding the name as typed;
#  2. after another preset is loaded, the popup loads the Cyrillic one back, and the bar reads as after its save;
#     after Quit, the saved state names it exactly as typed;
#  3. after a new start, the bar names it again; the popup loads the CJK one back; after Quit, the saved state
#     names that one exactly as typed.
# The keyboard: a Russian layout beside the US one for the Cyrillic name (as a Russian player has it); for the CJK
# characters, keys of their own on spare key codes, since an input method cannot reach the application (it opens
# no input context). With FM_E2E_SCREENSHOTS set to a folder, the save window with each name, the bar after each
# save, the popup listing both and the bar after the new start are saved there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, setxkbmap, ImageMagick or jackd are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools Xvfb openbox xdotool setxkbmap xwininfo import convert jackd jack_wait python3 md5sum
e2e_require_helpers fm_x11_tool
# The application reads a key's character in the locale's encoding, and xdotool reads its text in it too: a
# desktop's UTF-8 locale, whatever the test runner has.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
e2e_make_work
e2e_keep_screenshots long_names_failure
user_presets="$HOME/Documents/Kestrum/Plugin_Presets/$title/User"
e2e_start_display 1600x1000
e2e_start_window_manager
e2e_start_jack fmnames
e2e_write_jack_setup

cyrillic="ГрохочущийФуззДляТяжёлыхРиффовСъешьЖеЕщёЭтихМягкихФранцузскихБулокДаВыпейЧаюГрохочущийФуззДляТяжёлыхРиффовНаСтаройГитаре"
cjk_part="雷鸣般的重型失真吉他音色在夜空中回响不停"
cjk="${cjk_part}轟音のファズが夜に響く${cjk_part}轟音のファズが夜に響く${cjk_part:0:18}"
[ ${#cyrillic} -eq 120 ] && [ ${#cjk} -eq 80 ] || fail "the names are not 120 and 80 characters long"

# The keyboard is set before the application starts, as a person's is.
setxkbmap -layout us,ru || fail "no Russian keyboard layout"
"$tools/fm_x11_tool" keys "$cjk" || fail "no keys for the CJK characters"

# Clicks a point of the window; rest_pointer moves the pointer off every control afterwards.
click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) sleep 0.3 click 1 sleep 0.3; }

# The layout at 1144 x 600 (see preset_bar.sh): the combo box in the toolbar's middle with the preset's name, an
# empty toolbar spot right of it, the popup below the combo box with the action strip at its top, then rows 22 high:
# "Factory", "Default", and after a separator the user presets without a category, last name first. The popup is
# as wide as its longest name, so its left edge is looked up: the strip's buttons are 32 wide with gaps of 10 from
# there (reset, save as, folder, search for a factory preset; reset, save, save as, folder, search for a user
# preset). The save window 436 x 258 is centred in the editor.
combo_x=618
toolbar_empty_x=900
strip_y=57 strip_probe_x=700
default_row=109 first_user_row=133 second_user_row=155
save_x=$(((1144 - 436) / 2)) save_y=$(((600 - 258) / 2))
name_area() { echo "390 24 $((wx + 410)) $((wy + 4))"; }
strip_button() { echo $((popup_left + 26 + $1 * 42)); }

# Opens the popup and waits for its strip; the popup's left edge (inside its outline) is left in $popup_left.
open_popup()
{
    click_at $combo_x 16
    wait_for_pixel $((wx + strip_probe_x)) $((wy + strip_y)) 333333 || fail "the popup did not open ($colour)"
    popup_left="$(convert "$work/screen.png" -crop "1144x1+$wx+$((wy + strip_y))" +repage -depth 8 txt:- |
        sed -n 's/^\([0-9]*\),0: .*#\([0-9A-Fa-f]\{6\}\).*/\1 \2/p' |
        awk 'previous == "363636" && $2 == "333333" { print $1; exit } { previous = $2 }')"
    [ -n "$popup_left" ] || fail "the popup's edge was not found"
}

# Waits up to 15 s for the name in the bar to read as it did (its checksum given).
wait_for_name()
{
    local deadline=$((SECONDS + 15))
    while [ "$(area_sum $(name_area))" != "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}

# Picks the popup's row at y and waits for the bar to read as given. A click a busy machine lost is given once
# more, as a person would, on the popup if it is still open or on a popup opened again.
pick_row() # y name_sum
{
    open_popup
    click_at $((popup_left + 90)) "$1"
    rest_pointer
    wait_for_name "$2" && return 0
    [ "$(pixel $((wx + strip_probe_x)) $((wy + strip_y)))" = 333333 ] || open_popup
    click_at $((popup_left + 90)) "$1"
    rest_pointer
    wait_for_name "$2"
}

# The one file of the user folder whose preset has exactly NAME: its file name is printed; it fits (at most 238
# bytes, valid UTF-8) and is the name's start. What the files hold instead is printed when there is none.
saved_file() # name
{
    python3 - "$user_presets" "$1" <<'PY'
import os, sys, xml.etree.ElementTree as ET, zlib
folder, want = os.fsencode(sys.argv[1]), sys.argv[2]
found, others = [], []
for entry in os.listdir(folder) if os.path.isdir(folder) else []:
    if not entry.endswith(b".fuzzmarlin_preset"):
        continue
    data = open(os.path.join(folder, entry), "rb").read()
    name = ET.fromstring(zlib.decompress(data[10:]) if data[:4] == b"KRPB" else data).get("name")
    (found if name == want else others).append((entry, name))
def refuse(why):
    print(why)
    sys.exit(1)
if len(found) != 1:
    for entry, name in others:
        differs = next((i for i, (a, b) in enumerate(zip(name, want)) if a != b), min(len(name), len(want)))
        print("a file holds %d characters, other than typed from character %d on: %r" % (len(name), differs, name))
    refuse("%d files hold the name as typed" % len(found))
entry = found[0][0]
try:
    stem = entry[: -len(b".fuzzmarlin_preset")].decode("utf-8", "strict")
except UnicodeDecodeError:
    refuse("the file name %r is not UTF-8" % entry)
if len(entry) > 238:
    refuse("the file name is %d bytes long" % len(entry))
if not stem or not want.startswith(stem):
    refuse("the file name %r is not the name's start" % stem)
print(entry.decode("utf-8"))
PY
}

# The name of the preset the saved state names.
state_preset_name()
{
    python3 - "$settings" <<'PY'
import base64, sys, xml.etree.ElementTree as ET, zlib
values = {v.get("name"): v for v in ET.parse(sys.argv[1]).getroot().iter("VALUE")}
block = base64.b64decode(values["filterState"].get("val"))
state = ET.fromstring(zlib.decompress(block[10:]).decode("utf-8") if block[:4] == b"KRPB" else block.decode("utf-8"))
print(next(p.get("name") for p in state.iter("Preset")))
PY
}

# Opens the save window from the strip's "save as" (button n), types NAME as a keyboard sends it and presses OK;
# then checks the window, the bar and the file. The bar's name is left in $saved_name_sum.
save_as() # button label name
{
    local button="$1" label="$2" name="$3" before file
    before="$(area_sum $(name_area))"
    open_popup
    click_at "$(strip_button "$button")" $strip_y
    rest_pointer
    wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 0C0C0C 0D0D0D ||
        fail "$label: the save window did not open over the dimmed editor ($colour)"
    [ "$(pixel_of_last $((wx + save_x + 30)) $((wy + save_y + 30)))" = 3E3E3E ] || fail "$label: no save window"
    xdotool key ctrl+a sleep 0.2 type --delay 40 "$name"
    sleep 1
    shoot "long_names_${label}_typed"
    click_at $((save_x + 18 + 100)) $((save_y + 40 + 178))
    rest_pointer
    # A failed save leaves the editor dimmed under a message (its dimming is lighter than the save window's).
    if ! wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333; then
        [ "$colour" = 191919 ] && fail "$label: a message came up over the editor instead of the save"
        fail "$label: OK left the editor dimmed ($colour)"
    fi
    file="$(saved_file "$name")" || fail "$label: $file"
    wait_for_settled_area $(name_area) || fail "$label: the bar kept changing"
    saved_name_sum="$(area_sum $(name_area))"
    [ "$saved_name_sum" != "$before" ] || fail "$label: the bar does not name the saved preset"
    shoot "long_names_${label}_saved"
    echo "$label: saved as $(printf %s "$file" | wc -c) bytes: $file"
}

#-----------------------------------------------------------------------------------------------------------------
# 1. The saves
start_app first
[ "$ww" -eq 1144 ] && [ "$wh" -eq 600 ] || fail "the window is not 1144 x 600 (${ww}x$wh)"
rest_pointer
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "toolbar background ($colour)"
wait_for_settled_area $(name_area) || fail "the bar kept changing"
default_sum="$(area_sum $(name_area))"

save_as 1 cyrillic "$cyrillic"
cyrillic_sum="$saved_name_sum"
# The current preset is the user's now: "save as" is the strip's third button.
save_as 2 cjk "$cjk"
cjk_sum="$saved_name_sum"

# 2. Another preset, then the Cyrillic one back from the popup (the user presets listed last name first).
pick_row $default_row "$default_sum" || fail "the popup's Default did not load"
open_popup
sleep 0.5
shoot long_names_popup
xdotool key Escape
sleep 0.5
pick_row $second_user_row "$cyrillic_sum" || fail "the popup did not load the Cyrillic preset back as it was saved"
"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit first closing
[ "$(state_preset_name)" = "$cyrillic" ] ||
    fail "the saved state names another preset than the Cyrillic one: $(state_preset_name)"
echo "load: the Cyrillic preset came back from the popup with its name as typed"

# 3. A new start, then the CJK one back from the popup.
start_app second
rest_pointer
wait_for_settled_area $(name_area) || fail "the bar kept changing after the new start"
[ "$(area_sum $(name_area))" = "$cyrillic_sum" ] || fail "the bar does not name the Cyrillic preset after the new start"
shoot long_names_restarted
pick_row $first_user_row "$cjk_sum" || fail "the popup did not load the CJK preset back as it was saved"
"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit second closing
[ "$(state_preset_name)" = "$cjk" ] || fail "the saved state names another preset than the CJK one: $(state_preset_name)"
echo "restart: the Cyrillic preset named again; the CJK preset came back from the popup with its name as typed"

echo "PASSED"
