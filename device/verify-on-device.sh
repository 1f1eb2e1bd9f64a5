#!/usr/bin/env bash
# Checks, from a desk with adb, that a flashed handset runs the libveskservice daemon as the
# product meant it to: the daemon in its domain, its instances and the control service
# published, the sample files in the mask folder with their label, the control service's calls
# answered, the logging properties set, and no SELinux denial of what the daemon does. Each
# check prints what it expected beside what it saw; the exit status says whether all agreed.
set -uo pipefail

readonly PROGRAM=verify-on-device.sh
readonly HAL=vendor.trellan.telephony.hardware.veskservice@1.0::IVeskService
readonly CONTROL_SERVICE=com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy/default
readonly MASK_FOLDER=/data/vendor/modem_logmask
readonly MASK_LABEL=u:object_r:vendor_modem_logmask_file:s0
readonly PROPERTY=vendor.sys.modem.logging
# The types of the shared policy: a denial that names one of them concerns the library.
readonly SHARED_TYPES="hal_veskservice_hwservice|vesk_logmask_vndservice|vendor_modem_logging_prop|vendor_modem_logmask_file"
# What the checks apply: the sample files; the configuration names no vendor default mask, so
# the daemon reads the mask and metric files too.
readonly MASK_FILE=trace.mask
readonly METRIC_FILE=metrics.metric
readonly CONFIG_FILE=custom-mask.cfg

usage() {
    cat <<EOF
Usage: $PROGRAM [--serial SERIAL] [--daemon NAME] [--domain DOMAIN]
                           [--instance NAME]... [--samples DIR]

Checks a flashed handset over adb: takes root (adb root), pushes the sample mask, metric and
configuration files into $MASK_FOLDER/, shows the labels of the daemon's program, process and
files (ls -Z, ps -AZ), looks for its instances in lshal and for the logging control service in
vndservice list, runs vesk-logctl apply, start and stop, reads the logging properties after
each, and looks for SELinux denials of the daemon's domain or the library's types in the device
log (logcat -b all) and the kernel log (dmesg). Each check prints what it expected beside what
it saw. Needs a build that allows adb root (userdebug or eng) with vesk-logctl installed
(PRODUCT_PACKAGES_DEBUG). Takes about 10 seconds: stop waits 5 seconds for the modem.

Options:
  --serial SERIAL    the device to use (default: \$ANDROID_SERIAL, or the only one attached)
  --daemon NAME      the daemon's module and program, /vendor/bin/NAME
                     (default: vesk_example_daemon)
  --domain DOMAIN    the daemon's SELinux domain (default: NAME)
  --instance NAME    an IVeskService instance the daemon registers; repeat for each
                     (default: dm0)
  --samples DIR      the folder with $MASK_FILE, $METRIC_FILE and $CONFIG_FILE
                     (default: the samples/ folder of this source tree)
  --help             show this help and exit

Exit status: 0 when every check saw what it expected; 1 when one did not, or the device could
not be reached; 2 for bad usage.
EOF
}

usage_error() {
    echo "$PROGRAM: $1" >&2
    echo "Try '$PROGRAM --help'." >&2
    exit 2
}

serial=${ANDROID_SERIAL:-}
daemon=vesk_example_daemon
domain=
instances=()
samples=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/samples

while [ $# -gt 0 ]; do
    case $1 in
        --help) usage; exit 0 ;;
        --serial | --daemon | --domain | --instance | --samples)
            if [ $# -lt 2 ] || [ -z "$2" ]; then usage_error "$1 needs a value"; fi
            case $1 in
                --serial) serial=$2 ;;
                --daemon) daemon=$2 ;;
                --domain) domain=$2 ;;
                --instance) instances+=("$2") ;;
                --samples) samples=$2 ;;
            esac
            shift 2
            ;;
        *) usage_error "unexpected argument '$1'" ;;
    esac
done
domain=${domain:-$daemon}
[ ${#instances[@]} -gt 0 ] || instances=(dm0)
for f in "$MASK_FILE" "$METRIC_FILE" "$CONFIG_FILE"; do
    [ -f "$samples/$f" ] || usage_error "$samples/$f: no such file (see --samples)"
done
command -v adb >/dev/null || { echo "$PROGRAM: adb is not on PATH" >&2; exit 1; }

adb_() {
    if [ -n "$serial" ]; then adb -s "$serial" "$@"; else adb "$@"; fi
}

# A shell command on the device; its output without carriage returns.
on_device() {
    adb_ shell "$1" 2>&1 | tr -d '\r'
}

checks=0
failures=0

# report NAME EXPECTED SEEN: one check, passed when SEEN is EXPECTED.
report() {
    checks=$((checks + 1))
    local verdict=ok
    if [ "$2" != "$3" ]; then
        verdict=FAIL
        failures=$((failures + 1))
    fi
    printf '%-4s  %-22s expected: %s\n' "$verdict" "$1" "$2"
    printf '      %-22s seen:     %s\n' "" "$3"
}

# The first line of the input that matches the extended pattern, or "nothing".
first_match() {
    local line
    line=$(grep -E -m1 -- "$1")
    echo "${line:-nothing}"
}

# The value of one word option (-n, -o) of the one-line configuration file.
config_option() {
    local word previous='' words
    read -r -a words <"$samples/$CONFIG_FILE"
    for word in "${words[@]}"; do
        if [ "$previous" = "$1" ]; then
            echo "$word"
            return
        fi
        previous=$word
    done
}

finish() {
    echo
    if [ "$failures" -eq 0 ]; then
        echo "$PROGRAM: all $checks checks saw what they expected"
        exit 0
    fi
    echo "$PROGRAM: $failures of $checks checks saw something else"
    exit 1
}

state=$(adb_ get-state 2>&1 | tr -d '\r')
report "device attached" "device" "$state"
[ "$state" = device ] || finish

# Root: pushing into the mask folder and reading other domains' labels need it.
adb_ root >/dev/null 2>&1
adb_ wait-for-device >/dev/null 2>&1
# adbd restarts as root: the first shell may still reach the old one, or none.
for _ in 1 2 3 4 5; do
    uid=$(on_device 'id -u')
    [[ $uid =~ ^[0-9]+$ ]] && break
    sleep 1
done
report "root shell" "uid 0" "uid $uid"
[ "$failures" -eq 0 ] || finish
report "SELinux" "Enforcing" "$(on_device getenforce)"

exec_label="u:object_r:${domain}_exec:s0 /vendor/bin/$daemon"
report "program label" "$exec_label" "$(on_device "ls -Z /vendor/bin/$daemon")"
process_label=$(on_device "ps -AZ" |
    awk -v name="$daemon" '$NF == name || $NF == "/vendor/bin/" name { print $1; exit }')
report "process label" "u:r:$domain:s0" "${process_label:-no process $daemon}"

lshal=$(on_device lshal)
for instance in "${instances[@]}"; do
    report "lshal $instance" "$HAL/$instance" \
        "$(echo "$lshal" | grep -o -m1 -F -- "$HAL/$instance" || echo "not listed")"
done
report "vndservice list" "$CONTROL_SERVICE" \
    "$(on_device "vndservice list" | grep -o -m1 -F -- "$CONTROL_SERVICE" || echo "not listed")"

pushed=ok
for f in "$MASK_FILE" "$METRIC_FILE" "$CONFIG_FILE"; do
    adb_ push "$samples/$f" "$MASK_FOLDER/$f" >/dev/null 2>&1 || pushed="$f not pushed"
done
report "push samples" "ok" "$pushed"
on_device "restorecon -R $MASK_FOLDER" >/dev/null
report "mask folder label" "$MASK_LABEL $MASK_FOLDER" "$(on_device "ls -dZ $MASK_FOLDER")"
for f in "$MASK_FILE" "$METRIC_FILE" "$CONFIG_FILE"; do
    report "label: $f" "$MASK_LABEL $MASK_FOLDER/$f" "$(on_device "ls -Z $MASK_FOLDER/$f")"
done

# The control service's calls, and the properties each leaves. vesk-logctl prints OK and exits 0
# when the call returned OK.
logctl() {
    local out
    out=$(on_device "vesk-logctl $1; echo \"exit \$?\"")
    echo "$out" | tr '\n' ' ' | sed 's/ $//'
}
report "vesk-logctl apply" "OK exit 0" "$(logctl "apply $MASK_FOLDER/$MASK_FILE \
$MASK_FOLDER/$METRIC_FILE $MASK_FOLDER/$CONFIG_FILE")"
report "vesk-logctl start" "OK exit 0" "$(logctl start)"
# property CHECK NAME VALUE: the logging property NAME holds VALUE.
property() {
    report "$1" "$PROPERTY.$2=$3" "$PROPERTY.$2=$(on_device "getprop $PROPERTY.$2")"
}
property "status after start" status true
property "log_count after start" log_count "$(config_option -n)"
property "log_path after start" log_path "$(config_option -o)"
report "vesk-logctl stop" "OK exit 0" "$(logctl stop)"
property "status after stop" status false

denial="avc: +denied.*(scontext=u:r:$domain:s0|tcontext=u:object_r:($SHARED_TYPES):s0)"
report "denials in logcat" "nothing" "$(adb_ logcat -d -b all 2>&1 | tr -d '\r' | first_match "$denial")"
report "denials in dmesg" "nothing" "$(on_device dmesg | first_match "$denial")"

finish
