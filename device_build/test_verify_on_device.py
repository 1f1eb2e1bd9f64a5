#!/usr/bin/env python3
"""Tests of device/verify-on-device.sh against a fake adb that answers with recorded outputs: a
good device passes, each bad device gets its difference named and a non-zero exit, the options
reach adb, and the README shows what the good device prints.
"""

import hashlib
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(TOP, "device", "verify-on-device.sh")
README = os.path.join(TOP, "README.md")

HAL = "vendor.trellan.telephony.hardware.veskservice@1.0::IVeskService"
CONTROL = "com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy/default"
FOLDER = "/data/vendor/modem_logmask"
MASK_LABEL = "u:object_r:vendor_modem_logmask_file:s0"
FILES = ("trace.mask", "metrics.metric", "custom-mask.cfg")

# The fake adb: takes "-s SERIAL" as adb does, logs each call (serial, tab, arguments), and
# answers from the recordings: the files KEY.N.out and KEY.N.status for its Nth call, KEY.last.*
# from then on, KEY being the md5 of its arguments (a push by its target alone). It runs a shell
# command of the form 'CMD; echo "exit $?"' as a shell would. In bash: the script calls it often.
FAKE_ADB = r'''#!/bin/bash
serial=
if [ "$1" = -s ]; then serial=$2; shift 2; fi
printf '%s\t%s\n' "$serial" "$*" >>"$FAKE_ADB_LOG"
if [ "$1" = push ]; then
    [ -f "$2" ] || { echo "fake adb: $2 does not exist" >&2; exit 1; }
    set -- push "$3"
fi
key="$*"
suffix='; echo "exit $?"'
echo_status=
if [[ $key == *"$suffix" ]]; then key=${key%"$suffix"}; echo_status=1; fi
id=$FAKE_ADB_RECORDINGS/$(printf %s "$key" | md5sum | cut -c1-32)
n=$(($(cat "$id.used" 2>/dev/null || echo 0) + 1))
echo "$n" >"$id.used"
answer=$id.$n
[ -f "$answer.out" ] || answer=$id.last
[ -f "$answer.out" ] || { echo "fake adb: nothing recorded for: $key" >&2; exit 1; }
newline=$'\n'
[ "$1" = shell ] && newline=$'\r\n'
while IFS= read -r line || [ -n "$line" ]; do printf '%s%s' "$line" "$newline"; done <"$answer.out"
status=$(cat "$answer.status")
if [ -n "$echo_status" ]; then printf 'exit %s%s' "$status" "$newline"; status=0; fi
exit "$status"
'''


def fails(out, status=1):
    """An answer with a failed status."""
    return {"out": out, "status": status}


def good_device(daemon="vesk_example_daemon", instances=("dm0",)):
    """What a good device answers: {adb arguments: output, or fails(output), or a list of those
    used in turn}."""
    lshal = "\n".join(
        ["| All binderized services (registered with hwservicemanager)",
         "Interface                                                     Thread Use Server"] +
        [f"{HAL}/{i}    1/1        812" for i in instances] +
        ["android.hidl.manager@1.0::IServiceManager/default            2/2        510"])
    rec = {
        "get-state": "device",
        "root": "restarting adbd as root",
        "wait-for-device": "",
        "shell id -u": "0",
        "shell getenforce": "Enforcing",
        f"shell ls -Z /vendor/bin/{daemon}":
            f"u:object_r:{daemon}_exec:s0 /vendor/bin/{daemon}",
        "shell ps -AZ": "\n".join([
            "LABEL                          USER     PID  PPID  VSZ  RSS WCHAN   ADDR S NAME",
            "u:r:init:s0                    root       1     0  10   5 0          0 S init",
            f"u:r:{daemon}:s0     radio    812     1  20   6 binder_ioctl 0 S /vendor/bin/{daemon}",
            "u:r:su:s0                      root    3001  3000  9   4 0          0 R ps",
        ]),
        "shell lshal": lshal,
        "shell vndservice list": "\n".join([
            "Found 2 services:",
            f"0\t{CONTROL}: [com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy]",
            "1\tmanager: [android.os.IServiceManager]",
        ]),
        f"shell restorecon -R {FOLDER}": "",
        f"shell ls -dZ {FOLDER}": f"{MASK_LABEL} {FOLDER}",
        f"shell vesk-logctl apply {FOLDER}/trace.mask {FOLDER}/metrics.metric "
        f"{FOLDER}/custom-mask.cfg": "OK",
        "shell vesk-logctl start": "OK",
        "shell vesk-logctl stop": "OK",
        "shell getprop vendor.sys.modem.logging.status": ["true", "false"],
        "shell getprop vendor.sys.modem.logging.log_count": "10",
        "shell getprop vendor.sys.modem.logging.log_path": "/data/vendor/modem_logs",
        # A denial of another domain on another type is none of the daemon's business.
        "logcat -d -b all": "\n".join([
            "12-30 10:00:01.000   812   812 I vesk_example_daemon: registered \"dm0\"; serving "
            "HIDL calls",
            "12-30 10:00:02.000  4100  4100 W app: type=1400 audit(0.0:7): avc: denied { read } "
            "for name=\"x\" scontext=u:r:untrusted_app:s0 tcontext=u:object_r:system_file:s0 "
            "tclass=file permissive=0",
        ]),
        "shell dmesg": "[    1.000000] init: starting service 'vesk_example_daemon'...",
    }
    for f in FILES:
        rec[f"push {FOLDER}/{f}"] = f"samples/{f}: 1 file pushed, 0 skipped."
        rec[f"shell ls -Z {FOLDER}/{f}"] = f"{MASK_LABEL} {FOLDER}/{f}"
    return rec


def write_recordings(folder, recordings):
    for key, answers in recordings.items():
        answers = answers if isinstance(answers, list) else [answers]
        name = os.path.join(folder, hashlib.md5(key.encode()).hexdigest())
        for n, answer in [(str(i), a) for i, a in enumerate(answers, 1)] + [("last", answers[-1])]:
            answer = answer if isinstance(answer, dict) else {"out": answer, "status": 0}
            with open(f"{name}.{n}.out", "w") as f:
                f.write(answer["out"])
            with open(f"{name}.{n}.status", "w") as f:
                f.write(str(answer["status"]))


def run(recordings, *args, path_has_adb=True):
    """Runs the script with the fake adb; its result and the adb calls as (serial, arguments)."""
    with tempfile.TemporaryDirectory() as tmp:
        bindir = os.path.join(tmp, "bin")
        os.mkdir(bindir)
        if path_has_adb:
            adb = os.path.join(bindir, "adb")
            with open(adb, "w") as f:
                f.write(FAKE_ADB)
            os.chmod(adb, os.stat(adb).st_mode | stat.S_IXUSR)
        folder = os.path.join(tmp, "recordings")
        os.mkdir(folder)
        write_recordings(folder, recordings)
        log = os.path.join(tmp, "calls")
        open(log, "w").close()
        env = {"PATH": f"{bindir}:/usr/bin:/bin", "FAKE_ADB_LOG": log,
               "FAKE_ADB_RECORDINGS": folder}
        result = subprocess.run(["bash", SCRIPT, *args], env=env, capture_output=True, text=True,
                                timeout=60)
        with open(log) as f:
            calls = [tuple(line.rstrip("\n").split("\t", 1)) for line in f]
        return result, calls


def check_lines(out):
    """{check name: (verdict, expected, seen)} of the script's output."""
    found = {}
    lines = out.splitlines()
    for first, second in zip(lines, lines[1:]):
        m = re.fullmatch(r"(ok|FAIL) +(.{22}) expected: (.*)", first)
        n = re.fullmatch(r" {6}.{22} seen:     (.*)", second)
        if m and n:
            found[m.group(2).rstrip()] = (m.group(1), m.group(3), n.group(1))
    return found


def with_answer(key, answer):
    def edit(rec):
        assert key in rec, key
        rec[key] = answer
    return edit


# (what is wrong, the change to the good device's recordings, the check that fails, what it saw)
BAD_DEVICES = [
    ("SELinux is permissive", with_answer("shell getenforce", "Permissive"),
     "SELinux", "Permissive"),
    ("the program carries no exec label of its domain",
     with_answer("shell ls -Z /vendor/bin/vesk_example_daemon",
                 "u:object_r:vendor_file:s0 /vendor/bin/vesk_example_daemon"),
     "program label", "u:object_r:vendor_file:s0 /vendor/bin/vesk_example_daemon"),
    ("the daemon runs in another domain",
     with_answer("shell ps -AZ", "LABEL USER PID PPID VSZ RSS WCHAN ADDR S NAME\n"
                 "u:r:vendor_init:s0 radio 812 1 20 6 0 0 S /vendor/bin/vesk_example_daemon"),
     "process label", "u:r:vendor_init:s0"),
    ("the daemon is not running",
     with_answer("shell ps -AZ", "LABEL USER PID PPID VSZ RSS WCHAN ADDR S NAME\n"
                 "u:r:init:s0 root 1 0 10 5 0 0 S init"),
     "process label", "no process vesk_example_daemon"),
    ("dm0 is not registered", with_answer("shell lshal", "| All binderized services"),
     "lshal dm0", "not listed"),
    ("the control service is not published",
     with_answer("shell vndservice list", "Found 1 services:\n0\tmanager: [x]"),
     "vndservice list", "not listed"),
    ("a file that cannot be pushed",
     with_answer(f"push {FOLDER}/metrics.metric",
                 fails("adb: error: failed to copy: Permission denied")),
     "push samples", "metrics.metric not pushed"),
    ("a file with the wrong label",
     with_answer(f"shell ls -Z {FOLDER}/trace.mask",
                 f"u:object_r:vendor_data_file:s0 {FOLDER}/trace.mask"),
     "label: trace.mask", f"u:object_r:vendor_data_file:s0 {FOLDER}/trace.mask"),
    ("apply refused by the daemon",
     with_answer(f"shell vesk-logctl apply {FOLDER}/trace.mask {FOLDER}/metrics.metric "
                 f"{FOLDER}/custom-mask.cfg", fails("BAD_VALUE (-22)")),
     "vesk-logctl apply", "BAD_VALUE (-22) exit 1"),
    ("no control service for start",
     with_answer("shell vesk-logctl start", fails("vesk-logctl: no service")),
     "vesk-logctl start", "vesk-logctl: no service exit 1"),
    ("a log count that is not the configuration's",
     with_answer("shell getprop vendor.sys.modem.logging.log_count", ""),
     "log_count after start", "vendor.sys.modem.logging.log_count="),
    ("a status that stays true after stop",
     with_answer("shell getprop vendor.sys.modem.logging.status", ["true", "true"]),
     "status after stop", "vendor.sys.modem.logging.status=true"),
    ("a denial of the daemon's domain in logcat",
     with_answer("logcat -d -b all",
                 "12-30 10:00:03.000 812 812 W vesk_example_daem: type=1400 audit(0.0:8): "
                 "avc: denied { search } for name=\"modem_logmask\" "
                 "scontext=u:r:vesk_example_daemon:s0 tcontext=u:object_r:vendor_data_file:s0 "
                 "tclass=dir permissive=0"),
     "denials in logcat",
     "12-30 10:00:03.000 812 812 W vesk_example_daem: type=1400 audit(0.0:8): avc: denied "
     "{ search } for name=\"modem_logmask\" scontext=u:r:vesk_example_daemon:s0 "
     "tcontext=u:object_r:vendor_data_file:s0 tclass=dir permissive=0"),
    ("a denial of a shared type in dmesg",
     with_answer("shell dmesg",
                 "[   9.1] audit: type=1400 audit(1.0:9): avc:  denied  { find } for "
                 "scontext=u:r:su:s0 tcontext=u:object_r:vesk_logmask_vndservice:s0 "
                 "tclass=service_manager permissive=0"),
     "denials in dmesg",
     "[   9.1] audit: type=1400 audit(1.0:9): avc:  denied  { find } for "
     "scontext=u:r:su:s0 tcontext=u:object_r:vesk_logmask_vndservice:s0 "
     "tclass=service_manager permissive=0"),
]


class GoodDevice(unittest.TestCase):
    def test_every_check_passes(self):
        result, _ = run(good_device())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        checks = check_lines(result.stdout)
        self.assertIn("vesk-logctl stop", checks)
        self.assertEqual([n for n, (v, _, _) in checks.items() if v != "ok"], [])
        self.assertTrue(result.stdout.endswith(
            f"verify-on-device.sh: all {len(checks)} checks saw what they expected\n"),
            result.stdout)

    def test_the_readme_shows_what_a_good_device_prints(self):
        result, _ = run(good_device())
        with open(README, encoding="utf-8") as f:
            readme = f.read()
        m = re.search(r"<!-- verify-on-device: a good device -->\n```text\n(.*?)```", readme,
                      re.DOTALL)
        self.assertIsNotNone(m, "README.md has no marked output of a good device")
        self.assertEqual(m.group(1), "$ device/verify-on-device.sh\n" + result.stdout)

    def test_a_shell_not_back_yet_after_adb_root_is_tried_again(self):
        rec = good_device()
        rec["shell id -u"] = [fails("error: closed"), "0"]
        result, calls = run(rec)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(check_lines(result.stdout)["root shell"], ("ok", "uid 0", "uid 0"))
        self.assertEqual([a for _, a in calls].count("shell id -u"), 2)

    def test_options_name_the_device_daemon_domain_and_instances(self):
        rec = good_device("acme_modemd", ("dm0", "radio1"))
        rec["shell ps -AZ"] = rec["shell ps -AZ"].replace("u:r:acme_modemd:s0", "u:r:hal_acme:s0")
        rec["shell ls -Z /vendor/bin/acme_modemd"] = \
            "u:object_r:hal_acme_exec:s0 /vendor/bin/acme_modemd"
        result, calls = run(rec, "--serial", "R5CT", "--daemon", "acme_modemd", "--domain",
                            "hal_acme", "--instance", "dm0", "--instance", "radio1")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        checks = check_lines(result.stdout)
        self.assertEqual(checks["lshal radio1"], ("ok", f"{HAL}/radio1", f"{HAL}/radio1"))
        self.assertEqual(checks["process label"][2], "u:r:hal_acme:s0")
        self.assertEqual({serial for serial, _ in calls}, {"R5CT"})

        rec["shell lshal"] = rec["shell lshal"].replace(f"{HAL}/radio1", "")
        result, _ = run(rec, "--serial", "R5CT", "--daemon", "acme_modemd", "--domain",
                        "hal_acme", "--instance", "dm0", "--instance", "radio1")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(check_lines(result.stdout)["lshal radio1"][0], "FAIL")


class BadDevices(unittest.TestCase):
    def test_each_difference_is_shown_and_fails(self):
        for what, edit, check, seen in BAD_DEVICES:
            with self.subTest(what):
                rec = good_device()
                edit(rec)
                result, _ = run(rec)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                checks = check_lines(result.stdout)
                self.assertEqual(checks.get(check, (None, None, None))[0::2], ("FAIL", seen),
                                 result.stdout)
                self.assertEqual([n for n, (v, _, _) in checks.items() if v != "ok"], [check])
                self.assertIn("verify-on-device.sh: 1 of ", result.stdout)

    def test_without_a_device_or_root_nothing_else_runs(self):
        for what, key, answer, check, seen in [
                ("no device", "get-state", fails("error: no devices/emulators found"),
                 "device attached", "error: no devices/emulators found"),
                ("a production build", "shell id -u", "2000", "root shell", "uid 2000")]:
            with self.subTest(what):
                rec = good_device()
                rec[key] = answer
                result, calls = run(rec)
                self.assertEqual(result.returncode, 1)
                checks = check_lines(result.stdout)
                self.assertEqual(checks[check][0::2], ("FAIL", seen))
                self.assertFalse([a for _, a in calls if a.startswith("push ")])
                self.assertNotIn("vesk-logctl start", checks)


class Usage(unittest.TestCase):
    def test_usage(self):
        for what, args, status, text in [
                ("help", ["--help"], 0, "Usage: verify-on-device.sh [--serial SERIAL]"),
                ("an unknown option", ["--bogus"], 2, "unexpected argument '--bogus'"),
                ("an option without its value", ["--daemon"], 2, "--daemon needs a value"),
                ("samples without the files", ["--samples", "/nonexistent"], 2,
                 "/nonexistent/trace.mask: no such file")]:
            with self.subTest(what):
                result, calls = run(good_device(), *args)
                self.assertEqual(result.returncode, status)
                self.assertIn(text, result.stdout if status == 0 else result.stderr)
                self.assertEqual(calls, [])

    def test_no_adb_on_path(self):
        result, _ = run(good_device(), path_has_adb=False)
        self.assertEqual((result.returncode, result.stderr),
                         (1, "verify-on-device.sh: adb is not on PATH\n"))


if __name__ == "__main__":
    unittest.main()
