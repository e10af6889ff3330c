#!/usr/bin/env bash
# Runs the main job: the menu-bar program ZelvoWebcam against the simulated webcam daemon, whose
# camera arrives and starts its webcam in the first seconds (and again after Reset Backend or
# Relaunch), and the simulated camera on loopback, which serves the media browser a folder of demo
# clips and streams live video: the daemon connects to it through the camera SDK, starts its
# webcam and decodes the stream, and the frames it decodes are reported in this terminal. On a desktop (WAYLAND_DISPLAY or DISPLAY set) the program shows its icon
# in the panel's status area; elsewhere it runs in this terminal; UI=terminal or UI=desktop picks
# one. Builds them (optimised, in build/run) after installing what is missing. The program's
# settings, login item and usage events live in a session folder under build/run, never in the
# user's own folders.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_SANITIZE=OFF -DZELVO_BUILD_TESTS=OFF \
  -DZELVO_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build/run -j "$(nproc)" --target ZelvoWebcam zelvo-webcam-daemon-sim zelvo-camera-sim

# One run at a time: a second would take over the first one's daemon socket.
exec 9>"$root/build/run/run.lock"
if ! flock -n 9; then
  echo "The demo is already running in another terminal." >&2
  exit 1
fi

# Each run keeps its own session folder (settings, logs, usage events); the last five are kept.
sessions="$root/build/run/sessions"
mkdir -p "$sessions"
session="$sessions/$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$session/config/zelvo" "$session/state" "$session/run"
chmod 700 "$session" "$session/run"
ls -1d "$sessions"/*/ 2>/dev/null | sort | head -n -5 | while read -r old; do rm -rf "$old"; done
# The Wayland display and the session bus (which the tray speaks over) are found in the runtime
# folder, which the session replaces: they are named in full.
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ]; then
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
  fi
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -S "$XDG_RUNTIME_DIR/bus" ]; then
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  fi
fi
export XDG_CONFIG_HOME="$session/config" XDG_STATE_HOME="$session/state" XDG_RUNTIME_DIR="$session/run"
daemon="$root/build/run/tools/zelvo-webcam-daemon-sim"
socket="$session/run/daemon.socket"
notify="$session/run/zelvo-notify"

# The camera's media: a few short clips (made with ffmpeg when it is there, else placeholders).
media="$session/media"
mkdir -p "$media"
for n in 1 2 3; do
  clip="$media/DEMO000$n.MP4"
  if command -v ffmpeg >/dev/null 2>&1; then
    ffmpeg -loglevel error -f lavfi -i "testsrc=duration=2:size=320x240:rate=30" -pix_fmt yuv420p "$clip" </dev/null || true
  fi
  [ -s "$clip" ] || echo "demo clip $n" > "$clip"
done
camera_port=$(( 20000 + ($$ % 20000) ))
# The camera's live stream comes to this host's stream port; the camera hears keep-alives on its own.
stream_port=$(( camera_port + 1 ))
keepalive_port=$(( camera_port + 2 ))

# The program's settings, as its user defaults. The usage report secret is made for this session.
# The camera's link is loopback, and the simulated camera answers there.
umask 077
cat > "$session/config/zelvo/ZelvoWebcam.json" <<JSON
{
  "DaemonSocketPath": "$socket",
  "DaemonUserID": $(id -u),
  "DaemonExecutablePath": "$daemon",
  "NotificationDirectory": "$notify",
  "UsageReportSecret": "$(cat /proc/sys/kernel/random/uuid)",
  "CameraLinkInterface": "lo",
  "CameraAddress": "127.0.0.1:$camera_port"
}
JSON

# The daemon drives the camera SDK against the simulated camera: it connects, starts the webcam
# and decodes the camera's live stream.
"$daemon" --socket "$socket" --notify-dir "$notify" --demo --camera "127.0.0.1:$camera_port" \
  --stream-port "$stream_port" --camera-stream-port "$keepalive_port" </dev/null 2>"$session/daemon.log" 9>&- &
daemon_pid=$!
"$root/build/run/tools/zelvo-camera-sim" --port "$camera_port" --media "$media" --stream-port "$stream_port" \
  --keepalive-port "$keepalive_port" </dev/null 2>"$session/camera.log" 9>&- &
camera_pid=$!
# What the daemon decodes, and with the "Sobel" effect on (the hidden Effect item) renders, is
# shown here as it comes.
tail -n +1 -F "$session/daemon.log" 2>/dev/null | grep --line-buffered -E "webcam (started|stopped|start failed)|frames decoded|frames rendered|Sobel effect" >&2 9>&- &
watch_pid=$!
trap 'kill "$daemon_pid" "$camera_pid" "$watch_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -S "$socket" ] && break
  kill -0 "$daemon_pid" 2>/dev/null || { cat "$session/daemon.log" >&2; exit 1; }
  sleep 0.05
done

ui="${UI:-}"
if [ -z "$ui" ]; then
  if [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${DISPLAY:-}" ]; then ui=desktop; else ui=terminal; fi
fi
echo "The simulated daemon logs to $session/daemon.log, the camera to $session/camera.log;"
echo "the frames the daemon decodes from the simulated camera's stream, and renders with the Sobel effect"
echo "(the hidden Effect item), are shown here as they come;"
echo "usage events go to $session/state/zelvo/."
if [ "$ui" = desktop ]; then
  echo "The program's icon is in the panel's status area: click it for the menu; Quit ends the demo."
  echo "Hidden items (Import Media, Reset Backend, Effect) show while Alt is held as the menu opens,"
  echo "or, where the panel draws the menu (Wayland), after its 'Show Hidden Items' entry."
else
  echo "Hidden items (Import Media, Reset Backend, Effect) show while the option key is held:"
  echo "type 'option', then 'open'."
  echo "Type 'open' to open the status menu, a number to choose an item, 'help' for more; 15 quits."
fi
"$root/build/run/app/ZelvoWebcam" --ui="$ui" 9>&-
