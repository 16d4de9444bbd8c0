# Sourced by the shell end-to-end tests: what each of them sets up around the stand-alone application before it
# drives it, so that a fix to the session (a slow display, a JACK server that needs another flag) is made once.
# The sourcing script sets app and tools (its arguments) and then calls, in this order, what it needs of:
#   e2e_require_tools TOOL...     skip (exit 77) unless each tool is on PATH
#   e2e_require_helpers TOOL...   skip unless each of our own helper tools was built into $tools
#   e2e_make_work [SIGNAL]        a work folder holding HOME and XDG_CONFIG_HOME; what is in pids ends at exit
#   e2e_keep_screenshots NAME     screenshots into $FM_E2E_SCREENSHOTS (if set); NAME.png when the test fails
#   e2e_start_display WxH         Xvfb with a screen of that size, DISPLAY set
#   e2e_start_window_manager      openbox
#   e2e_start_jack NAME [RATE [FRAMES]]  jackd on the dummy driver under a server name of our own (48 kHz, 512
#                                 frames unless given), its process in $jack_pid
#   e2e_write_jack_setup [ATTRS]  stand-alone settings that open that server
# and then uses the helpers below to start the application and look at the screen.

title="Kestrum-FuzzMarlin"
shots=""
fail_shot=""
# What fail() shows of each log and, if set, the file it prints first.
fail_log_lines=20
fail_dump=""

skip()
{
    echo "SKIPPED: $*"
    exit 77
}

fail()
{
    echo "FAILED: $*"
    [ -n "$fail_dump" ] && cat "$fail_dump" 2>/dev/null
    [ -n "$shots" ] && [ -n "$fail_shot" ] && import -window root "$shots/$fail_shot.png" 2>/dev/null
    for f in "$work"/*.log; do
        echo "--- $f"
        tail -n "$fail_log_lines" "$f"
    done
    exit 1
}

e2e_keep_screenshots()
{
    shots="${FM_E2E_SCREENSHOTS:-}"
    fail_shot="$1"
    [ -n "$shots" ] && mkdir -p "$shots"
    return 0
}

e2e_require_tools()
{
    local tool
    for tool; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh installs it)"
    done
}

e2e_require_helpers()
{
    local helper
    for helper; do
        [ -x "$tools/$helper" ] || skip "the helper tools were not built"
    done
}

cleanup()
{
    for p in "${pids[@]}"; do kill -s "$cleanup_signal" "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}

# SIGNAL is what the processes still running at the end get. A test of the application's own handling of TERM
# passes KILL, so that a broken handling cannot hang the clean-up.
e2e_make_work()
{
    cleanup_signal="${1:-TERM}"
    work="$(mktemp -d)"
    pids=()
    trap cleanup EXIT

    # A configuration of our own: a first start, and nothing of the person's own settings read or written.
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kestrum"
    settings="$XDG_CONFIG_HOME/Kestrum/$title.settings"
    global_settings="$XDG_CONFIG_HOME/Kestrum/${title}_plugin.config"
}

# A display of our own that keeps its atoms between clients (see fm_x11_tool intern); -displayfd picks a free
# number, so parallel runs never meet.
e2e_start_display()
{
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$1x24" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$work/display")"
    "$tools/fm_x11_tool" intern || fail "cannot reach the display"
}

e2e_start_window_manager()
{
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
}

# A server name of our own, so parallel runs never share a server.
e2e_start_jack()
{
    export JACK_DEFAULT_SERVER="$1$$"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "${2:-48000}" -p "${3:-512}" -C 2 -P 2 \
        >>"$work/jackd.log" 2>&1 &
    local server=$! tries
    jack_pid=$server
    pids+=("$server")
    # JACK's clients of two servers starting at once can collide in their shared registry: the server runs, but the
    # first client to reach it is refused. Ask again while the server lives.
    for ((tries = 0; tries < 10; ++tries)); do
        jack_wait -w -t 15 >/dev/null 2>&1 && return 0
        kill -0 "$server" 2>/dev/null || break
        sleep 1
    done
    skip "the JACK server did not start here: $(tail -n 3 "$work/jackd.log")"
}

# Stand-alone settings that open the JACK server's "system" ports; ATTRIBUTES (escaped as the file keeps them)
# are added to the device set-up.
e2e_write_jack_setup()
{
    cat >"$settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot;${1:-}/&gt;"/>
</PROPERTIES>
XML
}

# A value of the stand-alone settings as text.
read_setting()
{
    python3 - "$settings" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
# A value that is itself XML is stored as a child element rather than as text.
for v in ET.parse(sys.argv[1]).getroot().iter("VALUE"):
    if v.get("name") == sys.argv[2]:
        children = list(v)
        print(ET.tostring(children[0], encoding="unicode").strip() if children else v.get("val", ""))
PY
}

#-----------------------------------------------------------------------------------------------------------------
# The application

app_pid=""

# Starts the application with its output in $work/NAME.log and waits up to 30 s for READY (a command) to hold;
# MISSING says what was not there when it did not.
launch_app() # name ready missing
{
    "$app" >"$work/$1.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    local deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        "$2" && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "$1: the application ended during start-up"
        sleep 0.2
    done
    fail "$1: $3 after 30 s"
}

window_id() { xdotool search --name "^$title\$" 2>/dev/null | head -n 1; }

window_on_screen()
{
    win="$(window_id)"
    [ -n "$win" ] && xwininfo -id "$win" | grep -q "IsViewable"
}

window_counted() { [ "$("$tools/fm_x11_tool" count "$title")" -ge 1 ]; }

# Client area of a window (by default the application's, looked up anew: the window is made anew when it turns
# resizable or not) on screen: "x y width height".
geometry()
{
    local id="${1:-$(window_id)}"
    [ -n "$id" ] || {
        echo "0 0 0 0"
        return
    }
    xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                               /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}'
}

# Starts the application and waits for its window on screen; its first frames are given time to be drawn, and
# its id is left in $win and its client area in $wx $wy $ww $wh.
start_app()
{
    launch_app "$1" window_on_screen "no window"
    sleep 2
    # Asked again: the window first seen may have been replaced while the application settled.
    win="$(window_id)"
    read -r wx wy ww wh < <(geometry "$win")
}

# Waits up to 20 s for the application to end after WHAT was done to it, and fails unless it ended with status 0
# (NOTE is added to that message).
wait_for_exit() # name what [note]
{
    local deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$app_pid" 2>/dev/null; do sleep 0.1; done
    if kill -0 "$app_pid" 2>/dev/null; then
        # Told apart for whoever reads the failure: a request that never arrived, or an end that hangs (where
        # each thread waits, when gdb is there to say).
        local shown="its window is gone"
        window_on_screen && shown="its window is still on screen"
        command -v gdb >/dev/null 2>&1 &&
            gdb -p "$app_pid" -batch -ex "thread apply all bt 12" >"$work/${1}_threads.log" 2>&1
        fail "$1: still running 20 s after $2 ($shown)"
    fi
    wait "$app_pid"
    local rc=$?
    [ "$rc" -eq 0 ] || fail "$1: exit status $rc${3:-}"
}

#-----------------------------------------------------------------------------------------------------------------
# What a person sees

screenshot() { import -window root "$work/screen.png" 2>/dev/null || fail "no screenshot"; }

# The colour of a pixel of the last screenshot as RRGGBB.
pixel_of_last()
{
    convert "$work/screen.png" -crop "1x1+$1+$2" +repage -depth 8 txt:- |
        sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1 | tr 'a-f' 'A-F'
}

pixel()
{
    screenshot
    pixel_of_last "$1" "$2"
}

# Waits up to 15 s (or $pixel_wait_s) for a screen pixel to take one of the given colours (a loaded machine may be
# slow to draw the first frames); the last colour seen is in $colour.
wait_for_pixel()
{
    local x="$1" y="$2" deadline=$((SECONDS + ${pixel_wait_s:-15})) want
    shift 2
    while :; do
        colour="$(pixel "$x" "$y")"
        for want in "$@"; do [ "$colour" = "${want^^}" ] && return 0; done
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}

# Waits up to 15 s for a screen pixel to leave a colour.
wait_for_pixel_not()
{
    local deadline=$((SECONDS + 15))
    while :; do
        colour="$(pixel "$1" "$2")"
        [ "$colour" != "${3^^}" ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}

# A checksum of a screen area "width height x y" (as drawn now).
area_sum()
{
    screenshot
    convert "$work/screen.png" -crop "$1x$2+$3+$4" +repage -depth 8 rgb:- | md5sum | cut -c1-32
}

# Waits up to 60 s for a screen area "width height x y" to stay the same for 3 s (a preset library loaded in the
# background, and the note about it gone from the bar); true when it did.
wait_for_settled_area()
{
    local deadline=$((SECONDS + 60)) last="" same_since=$SECONDS now
    while [ "$SECONDS" -lt "$deadline" ]; do
        now="$(area_sum "$@")"
        [ "$now" != "$last" ] && last="$now" same_since=$SECONDS
        [ $((SECONDS - same_since)) -ge 3 ] && return 0
        sleep 0.3
    done
    return 1
}

# Waits up to 15 s for a window (as geometry takes it) to take a size (within a pixel); true when it did. Its
# place is left in $wx $wy.
wait_for_size() # width height [window]
{
    local deadline=$((SECONDS + 15)) w h
    while [ "$SECONDS" -lt "$deadline" ]; do
        read -r wx wy w h < <(geometry "${3:-}")
        [ $((w - $1)) -le 1 ] && [ $(($1 - w)) -le 1 ] && [ $((h - $2)) -le 1 ] && [ $(($2 - h)) -le 1 ] && return 0
        sleep 0.2
    done
    return 1
}

# Clicks a point of the screen.
click() { xdotool mousemove "$1" "$2" sleep 0.3 click 1; }

# Clicks a point of the window and waits for the window to take a size. A busy machine sometimes loses the click
# (the size never changes): it is clicked once more then, as a person would; a click that did land is never
# repeated.
click_for_size() # x y width height
{
    local before
    before="$(geometry "$win")"
    click "$1" "$2"
    wait_for_size "$3" "$4" "$win" && return 0
    [ "$(geometry "$win")" = "$before" ] || return 1
    click "$1" "$2"
    wait_for_size "$3" "$4" "$win"
}

# Moves the pointer to a quiet spot of the window, off every control that would show its hover colours.
rest_pointer() { xdotool mousemove $((wx + 600)) $((wy + 585)); }

shoot()
{
    [ -n "$shots" ] && import -window root "$shots/$1.png" 2>/dev/null
    return 0
}
