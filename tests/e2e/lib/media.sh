# Shared by the removable-media tests: disk images mounted with FUSE inside the work directory
# and always unmounted again, before the work directory is removed, however the script ends.
# Source it after session.sh. Missing tools or an unusable FUSE skip the script (exit 77).

# Skips the script unless every named command is installed.
need_commands() {
  local missing="" name
  for name in "$@"; do command -v "$name" >/dev/null 2>&1 || missing="$missing $name"; done
  [ -z "$missing" ] && return 0
  echo "not installed:$missing (\`make deps\` installs them as root): skipped"
  exit 77
}
need_commands fusermount
if [ ! -c /dev/fuse ] || [ ! -r /dev/fuse ] || [ ! -w /dev/fuse ]; then
  echo "FUSE is not usable here (/dev/fuse is missing or not readable and writable): skipped"
  exit 77
fi

mounted_points=()
is_mounted() { grep -qF " $1 " /proc/self/mountinfo; }

# Unmounts one mount point: politely first (the program may still be closing files on it), then
# lazily, so that nothing below it can be removed while it is still mounted.
unmount_point() {
  local point=$1 try
  for try in $(seq 1 30); do
    is_mounted "$point" || return 0
    fusermount -u "$point" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fusermount -u -z "$point" >/dev/null 2>&1
  ! is_mounted "$point"
}

# Ends the program (it may hold files open on a mount), then unmounts everything mounted here.
unmount_all() {
  local point
  tmx kill-server >/dev/null 2>&1
  for point in "${mounted_points[@]}"; do unmount_point "$point" || echo "could not unmount $point"; done
  mounted_points=()
}
media_cleanup() {
  unmount_all
  cleanup
}
trap media_cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM  # so that the mounts go too when the script is stopped

# Mounts image $2 on directory $3 with the FUSE program $1 and the options that follow; waits
# until the mount is there. False, with the reason in mount_error, when it fails.
mount_error=""
mount_image() {
  local tool=$1 image=$2 point=$3
  shift 3
  mkdir -p "$point"
  if ! "$tool" "$@" "$image" "$point" >"$work/mount.log" 2>&1; then
    mount_error="$tool could not mount $(basename "$image"): $(head -n 1 "$work/mount.log")"
    return 1
  fi
  mounted_points+=("$point")
  wait_for 50 is_mounted "$point" || { mount_error="$tool: $point never appeared in the mount table"; return 1; }
}

# The first mount of a script: when even that fails, FUSE mounts are not possible here.
mount_or_skip() {
  mount_image "$@" || { echo "FUSE mounts do not work here ($mount_error): skipped"; exit 77; }
}
