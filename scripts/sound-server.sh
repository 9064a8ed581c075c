#!/usr/bin/env bash
# Starts or stops the private sound server of a command run by scripts/with-sound-server.sh,
# which sets the environment this reads. Tests call it to take the server away and bring it
# back on the same socket, as a desktop session does when its sound server restarts.
#
#   scripts/sound-server.sh start|stop|pause|resume
#
# pause stops the server's processes without ending them, as a hung server: its clients stay
# connected and nothing answers them; resume lets them run on.
#
# The server has one null sink, "test", which is the default sink; its monitor source
# "test.monitor" records whatever reaches it. KOEFUDA_SOUND_SERVER_KIND is "pulseaudio" or
# "pipewire" (PipeWire with WirePlumber and its PulseAudio service, in the session bus that
# with-sound-server.sh runs).
set -uo pipefail
: "${XDG_RUNTIME_DIR:?run under scripts/with-sound-server.sh}"
: "${KOEFUDA_SOUND_SERVER_KIND:?run under scripts/with-sound-server.sh}"
pids=$XDG_RUNTIME_DIR/server.pids
log=$XDG_RUNTIME_DIR/server.log

start() {
  : >"$pids"
  case $KOEFUDA_SOUND_SERVER_KIND in
    pulseaudio)
      pulseaudio --daemonize=no --exit-idle-time=-1 -n \
        --load="module-null-sink sink_name=test" \
        --load="module-native-protocol-unix auth-anonymous=1" \
        --log-target="file:$log" </dev/null >/dev/null 2>&1 &
      echo $! >>"$pids"
      ;;
    pipewire)
      pipewire </dev/null >>"$log" 2>&1 &
      echo $! >>"$pids"
      # WirePlumber and the PulseAudio service give up when PipeWire is not there yet.
      for _ in $(seq 100); do
        [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break
        sleep 0.05
      done
      local daemon
      for daemon in wireplumber pipewire-pulse; do
        "$daemon" </dev/null >>"$log" 2>&1 &
        echo $! >>"$pids"
      done
      ;;
    *)
      echo "$0: unknown sound server kind $KOEFUDA_SOUND_SERVER_KIND" >&2
      return 2
      ;;
  esac
  local ready=""
  for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then
      ready=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$ready" ]; then
    echo "$0: the $KOEFUDA_SOUND_SERVER_KIND server did not start" >&2
    cat "$log" >&2 2>/dev/null
    return 1
  fi
  if [ "$KOEFUDA_SOUND_SERVER_KIND" = pipewire ]; then
    pactl load-module module-null-sink sink_name=test >/dev/null || return 1
  fi
  # WirePlumber, which keeps the default, may take seconds to start and to know the new sink.
  for _ in $(seq 300); do
    pactl set-default-sink test 2>/dev/null
    pactl info 2>/dev/null | grep -q '^Default Sink: test$' && return 0
    sleep 0.1
  done
  echo "$0: the null sink did not become the default" >&2
  pactl info >&2
  pactl list short sinks >&2
  tail -n 20 "$log" >&2
  return 1
}

stop() {
  [ -f "$pids" ] || return 0
  local pid
  # The PulseAudio service first, so that clients see one loss, not three.
  for pid in $(tac "$pids"); do kill "$pid" 2>/dev/null; done
  for pid in $(tac "$pids"); do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
  done
  rm -f "$pids"
}

signal_all() {
  [ -f "$pids" ] || return 1
  local pid
  for pid in $(cat "$pids"); do kill "-$1" "$pid" || return 1; done
}

case ${1:-} in
  start) start ;;
  stop) stop ;;
  pause) signal_all STOP ;;
  resume) signal_all CONT ;;
  *)
    echo "usage: $0 start|stop|pause|resume" >&2
    exit 2
    ;;
esac
