#!/usr/bin/env python3
"""Runs the updater Trellin through its scenarios with fake releases.

For each scenario a temporary place gets an installation (a fake Bornelle
of version 1.3.3 and updater/Trellin), an update folder with the installers
of 1.4.0 and 1.3.3 in its cache, and a job; Trellin runs with small time-outs
and no fixed pauses (a setting of test builds), and one row is printed:
scenario, exit code, outcome file, last good version, relaunched or not, one
log line. The run fails when a row differs from its expected value.

The installation pins the publisher of a test certificate made for the run
(the recipe of make-signed-test-files.sh); under Wine the installers are
signed with it by osslsigncode, as releases are. Natively there is no
Authenticode: the installers stay unsigned and Trellin compares no signer.

  updater_e2e.py --bin BUILD/bin            native programs
  updater_e2e.py --bin BUILD/bin --wine     the .exe programs under wine64
"""

import argparse
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

END_MARK = b" FAKE-RELEASE\n"
SHORT = ["--wait-timeout", "2", "--install-timeout", "3", "--smoke-timeout", "3"]
KILL_CODE = 137


class Signer:
    """Two self-signed code-signing certificates and their thumbprints: the
    publisher's and one that no installation pins."""

    NAMES = {"signer": "Bornelle Test Signing", "other": "Someone Else Signing"}

    def __init__(self, folder):
        self.folder = folder
        self.thumbprints = {}
        for name, common_name in self.NAMES.items():
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                            "-subj", "/CN=" + common_name, "-addext", "extendedKeyUsage=codeSigning",
                            "-addext", "keyUsage=digitalSignature", "-keyout", str(folder / (name + ".key")),
                            "-out", str(folder / (name + ".pem"))],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            text = subprocess.run(["openssl", "x509", "-in", str(folder / (name + ".pem")), "-noout",
                                   "-fingerprint", "-sha256"], check=True, capture_output=True, text=True).stdout
            self.thumbprints[name] = text.split("=", 1)[1].strip().replace(":", "").lower()

    def sign(self, path, name):
        unsigned = path.with_name(path.name + ".unsigned")
        path.rename(unsigned)
        subprocess.run(["osslsigncode", "sign", "-certs", str(self.folder / (name + ".pem")),
                        "-key", str(self.folder / (name + ".key")), "-h", "sha256", "-n", "Bornelle test",
                        "-in", str(unsigned), "-out", str(path)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        unsigned.unlink()
        path.chmod(0o755)


class Host:
    def __init__(self, bin_dir, wine, signer):
        self.bin = pathlib.Path(bin_dir).resolve()
        self.wine = wine
        self.signer = signer
        self.suffix = ".exe" if wine else ""
        # Wine sets LOCALAPPDATA itself from its user's profile, whatever the
        # caller's environment says: the update folder is then that one.
        self.local_app_data = None
        if wine:
            prefix = pathlib.Path(os.environ.get("WINEPREFIX", pathlib.Path.home() / ".wine"))
            profiles = [p for p in (prefix / "drive_c" / "users").glob("*/AppData/Local")
                        if p.parts[-3] != "Public"]
            if profiles:
                self.local_app_data = profiles[0]

    def program(self, name):
        return self.bin / (name + self.suffix)

    def path(self, p):
        """A path as the programs see it."""
        if not self.wine:
            return str(p)
        return "Z:" + str(p).replace("/", "\\")

    def command(self, program, args):
        # Debian puts the 64-bit loader out of PATH and gives "wine" in its place.
        wine = shutil.which("wine64") or "wine"
        return ([wine] if self.wine else []) + [str(program)] + args


class Place:
    """An installation, an update folder and a job, in a temporary folder."""

    def __init__(self, host, root):
        self.host = host
        self.root = root
        self.local = host.local_app_data or root / "local"
        self.updates = self.local / "Bornelle" / "updates"
        self.install = root / "Programs" / "Bornelle"
        self.app = self.install / ("Bornelle" + host.suffix)
        self.updater = self.install / "updater" / ("Trellin" + host.suffix)
        self.setup = self.updates / "cache" / "1.4.0" / ("setup-1.4.0" + host.suffix)
        self.previous = self.updates / "cache" / "1.3.3" / ("setup-1.3.3" + host.suffix)
        self.job_path = self.updates / "pending_job.json"
        self.app_trailer = {"version": "1.4.0", "smoke": "pass"}
        self.new_trailer = {"payload": {"version": "1.4.0"}}
        self.old_trailer = {"payload": {"version": "1.3.3", "app": {"version": "1.3.3"}}}
        # Who signs each installer (None: unsigned), and whether the
        # installation pins the publisher (else a development build).
        self.setup_signer = "signer"
        self.previous_signer = "signer"
        self.pinned = True
        shutil.rmtree(self.local / "Bornelle", ignore_errors=True)
        # A runtime folder of its own: the single-instance guard's file lies
        # there, so two runs on one machine never share it.
        self.runtime = root / "run"
        self.runtime.mkdir(mode=0o700)
        (self.updates / "logs").mkdir(parents=True)
        write_release(self.app, host.program("fake_app"), {"version": "1.3.3"})
        self.updater.parent.mkdir(parents=True)
        shutil.copy2(host.program("Trellin"), self.updater)
        self.job = {
            "schema_version": 2,
            "job_id": "6f1c2f0e-8a53-4a4b-9d50-0c4f3a1e2b7d",
            "created_at": "2025-03-05T14:07:09Z",
            "from_version": "1.3.3",
            "to_version": "1.4.0",
            "setup_path": host.path(self.setup),
            "sha256": "",
            "package_type": "innosetup",
            "app_pid": 0,
            "install_dir": host.path(self.install),
            "main_exe": host.path(self.app),
            "relaunch": True,
            "mandatory": False,
            "notes": "",
            "previous_setup_path": host.path(self.previous),
            "previous_sha256": "",
            "run_smoke_test": True,
        }

    def write(self):
        new = dict(self.new_trailer)
        if "payload" in new:
            new["payload"] = dict(new["payload"], app=self.app_trailer)
        write_release(self.setup, self.host.program("fake_installer"), new)
        write_release(self.previous, self.host.program("fake_installer"), self.old_trailer)
        # Only PE files carry an Authenticode signature.
        if self.host.wine:
            for path, signer in ((self.setup, self.setup_signer), (self.previous, self.previous_signer)):
                if signer:
                    self.host.signer.sign(path, signer)
        pins = self.install / "_internal" / "publisher_thumbprints.txt"
        pins.parent.mkdir(parents=True, exist_ok=True)
        pins.write_text("# test publisher\n" + (self.host.signer.thumbprints["signer"] + "\n" if self.pinned else ""),
                        encoding="utf-8")
        import hashlib

        for key, path in (("sha256", self.setup), ("previous_sha256", self.previous)):
            if self.job.get(key) == "":
                self.job[key] = hashlib.sha256(path.read_bytes()).hexdigest()
        self.job_path.write_text(json.dumps(self.job, indent=2), encoding="utf-8")

    def env(self, extra=None):
        env = dict(os.environ)
        env.update({
            "LOCALAPPDATA": self.host.path(self.local),
            "TRELLIN_TEST_PAUSE_SCALE": "0",
            "FAKE_INSTALLER_RECORD": self.host.path(self.root / "installer_calls.log"),
            "FAKE_APP_RECORD": self.host.path(self.root / "launches.log"),
            "FAKE_PROGRAMS_DIR": self.host.path(self.host.bin),
        })
        if not self.host.wine:
            env["XDG_RUNTIME_DIR"] = str(self.runtime)
        env.update(extra or {})
        return env

    def trellin_command(self, program=None, extra=()):
        program = program or self.host.program("Trellin")
        return self.host.command(program, ["--job", self.host.path(self.job_path)] + SHORT + list(extra))

    def run(self, program=None, extra=(), env=None, preexec=None, timeout=60):
        return subprocess.run(self.trellin_command(program, extra), env=self.env(env), timeout=timeout,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              preexec_fn=preexec).returncode

    # What the run left behind.
    def outcome(self):
        done = sorted(p.name for p in self.updates.glob("pending_job.*.json"))
        if done:
            return done[0]
        return "pending_job.json" if self.job_path.exists() else "-"

    def last_good(self):
        try:
            return json.loads((self.updates / "last_good.json").read_text(encoding="utf-8"))["version"]
        except (OSError, ValueError, KeyError):
            return "-"

    def log_text(self):
        return "".join(p.read_text(encoding="utf-8", errors="replace")
                       for p in sorted((self.updates / "logs").glob("updater-*.log")))

    def relaunched(self):
        launches = self.root / "launches.log"
        if "Relance OK" in self.log_text():
            deadline = time.monotonic() + 5
            while not launches.exists() and time.monotonic() < deadline:
                time.sleep(0.05)
        return "yes" if launches.exists() else "no"

    def log_line(self, wanted):
        """The first log line holding `wanted`, without its time, else the last error."""
        lines = [line[20:] for line in self.log_text().splitlines() if len(line) > 20 and line[4] == "-"]
        for line in lines:
            if wanted and wanted in line:
                return line
        errors = [line for line in lines if line.startswith("[ERROR]")]
        return errors[-1] if errors else (lines[-1] if lines else "")

    def torn_files(self):
        torn = []
        for path in self.updates.rglob("*.json"):
            try:
                json.loads(path.read_text(encoding="utf-8"))
            except ValueError:
                torn.append(path.name)
        return torn

    def markers(self):
        state = []
        progress = self.updates / "update_in_progress.json"
        if progress.exists():
            state.append("in_progress=" + json.loads(progress.read_text(encoding="utf-8"))["phase"])
        if (self.updates / "pending_verify.json").exists():
            state.append("pending_verify")
        torn = self.torn_files()
        if torn:
            state.append("TORN " + ",".join(torn))
        return " ".join(state) or "no marker"


def write_release(target, program, trailer):
    """The program with a trailer: its JSON, then its length and the end mark."""
    target.parent.mkdir(parents=True, exist_ok=True)
    data = program.read_bytes()
    if data.endswith(END_MARK):
        size = int(data[-len(END_MARK) - 10:-len(END_MARK)])
        data = data[:-len(END_MARK) - 11 - size]
    text = json.dumps(trailer).encode()
    target.write_bytes(data + text + b"\n" + b"%010d" % len(text) + END_MARK)
    target.chmod(0o755)


# --- the scenarios: each arranges a place, runs, and gives its row

def plain(arrange=None, extra=(), wanted="", env=None):
    def scenario(place):
        if arrange:
            arrange(place)
        place.write()
        code = place.run(extra=extra, env=env)
        return code, place.outcome(), place.last_good(), place.relaunched(), place.log_line(wanted)
    return scenario


def tweak(**changes):
    def arrange(place):
        for key, value in changes.items():
            target, _, name = key.partition("__")
            if target == "place":
                setattr(place, name, value)
            else:
                getattr(place, target)[name] = value
    return arrange


def both(*arrangers):
    def arrange(place):
        for a in arrangers:
            a(place)
    return arrange


def deep_job_value(key, depth=50000):
    """The job with `key` holding arrays nested `depth` deep, written as text
    (Python's own writer would not go that deep)."""
    def scenario(place):
        place.job[key] = "@@deep@@"
        place.write()
        text = place.job_path.read_text(encoding="utf-8")
        place.job_path.write_text(text.replace('"@@deep@@"', "[" * depth + "]" * depth), encoding="utf-8")
        code = place.run()
        return code, place.outcome(), place.last_good(), place.relaunched(), place.log_line("Job JSON invalide")
    return scenario


def hanging_loader(place):
    place.new_trailer = {"loader": True, "hang": True}


def check_tree_ended(place):
    place.write()
    code = place.run(extra=["--install-timeout", "1"])
    pids = (place.install / "installer_child.pid").read_text().split()
    line = place.log_line("Inno timeout")
    if not place.host.wine:
        alive = [p for p in pids if pathlib.Path("/proc", p).exists()
                 and "Z" not in pathlib.Path("/proc", p, "stat").read_text().split()[2]]
        line += " | child left running" if alive else " | installer's child gone"
    return code, place.outcome(), place.last_good(), place.relaunched(), line


def grandchild_holding_streams(place):
    place.app_trailer = {"version": "1.4.0", "smoke": "grandchild"}
    place.write()
    start = time.monotonic()
    code = place.run()
    took = time.monotonic() - start
    line = place.log_line("Smoke exit=")
    return code, place.outcome(), place.last_good(), place.relaunched(), (
        line + (" | returned at once" if took < 2.5 else " | waited for the streams"))


def two_at_once(place):
    place.new_trailer = {"hang": True}
    place.write()
    first = subprocess.Popen(place.trellin_command(extra=["--install-timeout", "4"]), env=place.env(),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The first one is inside its hanging installer once this marker is there.
    installing = place.updates / "update_in_progress.json"
    deadline = time.monotonic() + 20
    while not installing.exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    before = sorted(p.name for p in place.updates.rglob("*") if p.is_file())
    second = place.run()
    after = sorted(p.name for p in place.updates.rglob("*") if p.is_file())
    outcome, last_good = place.outcome(), place.last_good()
    touched = [n for n in after if n not in before and not n.startswith("updater-")]
    first.wait(timeout=60)
    return second, outcome, last_good, "no" if not touched else "touched " + ",".join(touched), \
        place.log_line("Autre instance")


def planted(change):
    """A job written by someone who can write the user's folder, run by the
    installation's own updater, elevated, as elevation starts it."""
    def scenario(place):
        change(place)
        place.write()
        code = place.run(program=place.updater, extra=["--elevated"])
        return code, place.outcome(), place.last_good(), place.relaunched(), place.log_line("Job refuse")
    return scenario


def fabricated_installation(place):
    """A folder that looks like an installation, pinning no publisher (a
    development build), and the job names it."""
    fake = place.root / "Fabricated"
    write_release(fake / place.app.name, place.host.program("fake_app"), {"version": "1.3.3"})
    (fake / "updater").mkdir()
    shutil.copy2(place.host.program("Trellin"), fake / "updater" / place.updater.name)
    tweak(job__install_dir=place.host.path(fake), job__main_exe=place.host.path(fake / place.app.name))(place)


def job_as_link(place):
    place.write()
    real = place.updates / "real_job.json"
    place.job_path.rename(real)
    place.job_path.symlink_to(real)


def replaces_updater(place):
    place.new_trailer = {"payload": {"version": "1.4.0"}, "replace_updater": True}
    place.write()
    code = place.run(program=place.updater)
    moved = (place.updater.parent / (place.updater.name + ".old")).exists()
    return code, place.outcome(), place.last_good(), place.relaunched(), \
        place.log_line("Installation reussie") + (" | old updater moved aside" if moved else "")


def locked_installer(place):
    place.write()
    lock = subprocess.Popen(place.host.command(place.host.program("fake_installer"),
                                               ["--lock", place.host.path(place.setup), "1.5"]),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    lock.stdout.readline()
    code = place.run()
    lock.wait(timeout=30)
    line = place.log_line("nouvel essai" if place.host.wine else "Installation reussie")
    return code, place.outcome(), place.last_good(), place.relaunched(), line


def declined_elevation(place):
    """Natively: Trellin as an unprivileged user, whose folder it cannot write;
    the system has no consent prompt, so elevation is refused."""
    place.write()
    for folder in [place.root, *place.root.rglob("*")]:
        if folder.is_dir() and not str(folder).startswith(str(place.install)):
            folder.chmod(0o777)
        elif folder.is_file() and not str(folder).startswith(str(place.install)):
            folder.chmod(0o666 if folder.suffix == ".json" else 0o755)
    for path in [place.job_path]:
        path.chmod(0o666)
    # The guard's file goes to a folder only its user can write.
    os.chown(place.runtime, 65534, 65534)
    place.runtime.chmod(0o700)
    nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    code = subprocess.run(nobody + place.trellin_command(), env=place.env(), timeout=60,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return code, place.outcome(), place.last_good(), place.relaunched(), place.log_line("UAC refuse")


def recycled_pid(place):
    """The application ends while Trellin waits on it and its process id is
    given to another process at once (in a PID namespace of its own)."""
    place.write()
    trellin = " ".join("'%s'" % a for a in place.trellin_command())
    script = f"""
sleep 1 & app=$!
sed -i "s/\\"app_pid\\": 0/\\"app_pid\\": $app/" '{place.job_path}'
{trellin} & t=$!
wait $app
echo $((app - 1)) > /proc/sys/kernel/ns_last_pid
sleep 30 & other=$!
[ "$other" = "$app" ] && echo recycled > '{place.root}/recycled'
wait $t; code=$?
kill $other
sleep 0.5  # the relaunched application ends with the namespace
exit $code
"""
    code = subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", "bash", "-c", script],
                          env=place.env(), timeout=60, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode
    line = place.log_line("PID ")
    if not (place.root / "recycled").exists():
        line += " | id not recycled"
    return code, place.outcome(), place.last_good(), place.relaunched(), line


def killed_at(step):
    def scenario(place):
        place.write()
        code = place.run(env={"TRELLIN_TEST_KILL_AT": step})
        return code, place.outcome(), place.last_good(), place.relaunched(), place.markers()
    return scenario


def can_unshare():
    return subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", "true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


OK_ROW = (0, "pending_job.succeeded.json", "1.4.0", "yes")
ROLLED_BACK = (0, "pending_job.rolled_back.json", "1.3.3", "yes")


def scenarios(host):
    rows = [
        ("success", plain(wanted="Installation reussie"), OK_ROW + ("Installation reussie 1.3.3 -> 1.4.0",)),
        ("no relaunch asked", plain(tweak(job__relaunch=False), wanted="Installation reussie"),
         OK_ROW[:3] + ("no", "Installation reussie")),
    ]
    for code in range(1, 9):
        rows.append((f"installer exit {code}, no previous",
                     plain(both(tweak(new_trailer__exit=code), tweak(job__previous_setup_path=""))),
                     (6, "pending_job.failed_inno.json", "-", "yes", f"Inno a echoue (code {code})")))
        rows.append((f"installer exit {code}, rolled back", plain(tweak(new_trailer__exit=code),
                                                                   wanted="Update annulee"),
                     ROLLED_BACK + ("Update annulee — restaure 1.3.3",)))
    rows += [
        ("installer hangs (loader tree)", lambda p: (hanging_loader(p), check_tree_ended(p))[1],
         ROLLED_BACK + ("Inno timeout apres 1.0s" + ("" if host.wine else " | installer's child gone"),)),
        ("installer crashes half-way", plain(tweak(new_trailer__crash_half_way=True), wanted="Inno a echoue"),
         ROLLED_BACK + ("Inno a echoue (code ",)),
    ]
    for smoke, line in (("exit2", "Smoke exit=2"), ("exit3", "Smoke exit=3"), ("exit5", "Smoke exit=5"),
                        ("hang", "Smoke timeout (3.0s)"), ("crash", "Smoke exit=")):
        rows.append((f"smoke {smoke}", plain(tweak(app_trailer__smoke=smoke), wanted=line.split("(")[0]),
                     ROLLED_BACK + (line,)))
    rows += [
        ("smoke 1 MiB on stderr", plain(tweak(app_trailer__smoke="stderr_1mib"), wanted="Smoke exit="),
         OK_ROW + ("Smoke exit=0",)),
        ("smoke grandchild holds streams", grandchild_holding_streams,
         OK_ROW + ("Smoke exit=0 | returned at once",)),
        ("rollback fails after installer", plain(both(tweak(new_trailer__exit=2), tweak(old_trailer__exit=2))),
         (10, "pending_job.failed_inno_rollback.json", "-", "yes", "Rollback Inno code=2")),
        ("rollback fails after smoke", plain(both(tweak(app_trailer__smoke="exit3"), tweak(old_trailer__exit=4))),
         (10, "pending_job.failed_smoke_rollback.json", "-", "yes", "Rollback Inno code=4")),
        ("smoke fails on repair job", plain(both(tweak(app_trailer__smoke="exit2"), tweak(job__rollback_only=True))),
         (9, "pending_job.failed_smoke.json", "-", "yes", "Smoke-test echoue pour 1.4.0")),
        ("relaunch fails", plain(both(tweak(new_trailer__payload={"version": "1.4.0", "broken": True}),
                                      tweak(job__run_smoke_test=False))),
         (8, "pending_job.succeeded.json", "1.4.0", "no", "Relance echouee")),
        ("wrong installer hash", plain(tweak(job__sha256="f" * 64), wanted="SHA-256 setup incorrect"),
         (4, "pending_job.failed_sha.json", "-", "yes", "SHA-256 setup incorrect.")),
        ("invalid job", plain(tweak(job__to_version="")), (2, "pending_job.json", "-", "no",
                                                           "Job : to_version manquant.")),
        ("job_id nested 50,000 deep", deep_job_value("job_id"),
         (2, "pending_job.json", "-", "no", "Job JSON invalide : JSON trop imbrique")),
        ("notes nested 50,000 deep", deep_job_value("notes"),
         (2, "pending_job.json", "-", "no", "Job JSON invalide : JSON trop imbrique")),
        ("to_version in an array", plain(tweak(job__to_version=["1.4.0"]), wanted="Job JSON invalide"),
         (2, "pending_job.json", "-", "no", "Job JSON invalide : to_version n'est pas un texte")),
        ("NUL inside install_dir",
         plain(lambda p: p.job.update(install_dir=p.host.path(p.install) + "\u0000/elsewhere"),
               wanted="Job JSON invalide"),
         (2, "pending_job.json", "-", "no", "Job JSON invalide : caractere NUL dans install_dir")),
        ("two Trellins at once", two_at_once, (7, "pending_job.json", "-", "no", "Autre instance Trellin")),
        ("planted: folder without Bornelle", planted(lambda p: tweak(job__install_dir=p.host.path(p.root))(p)),
         (2, "pending_job.json", "-", "no", "n'est pas une installation Bornelle")),
        ("planted: main_exe elsewhere",
         planted(lambda p: tweak(job__main_exe=p.host.path(p.setup))(p)),
         (2, "pending_job.json", "-", "no", "main_exe n'est pas")),
        ("planted: another installation folder", planted(fabricated_installation),
         (2, "pending_job.json", "-", "no", "Job refuse (eleve) : install_dir n'est pas l'installation de ce Trellin")),
        ("planted: skip_sha on an update job",
         planted(lambda p: (write_release(p.root / "evil", p.host.program("fake_installer"), {}),
                            tweak(job__setup_path=p.host.path(p.root / "evil"), job__skip_sha=True)(p))),
         (4, "pending_job.failed_sha.json", "-", "no", "SHA-256 setup incorrect.")),
        ("development build (no pins)", plain(tweak(place__pinned=False), wanted="Aucune empreinte"),
         OK_ROW + ("[WARNING] Aucune empreinte d'editeur epinglee (build de developpement)",)),
        ("installer replaces updater/Trellin", replaces_updater,
         OK_ROW + ("Installation reussie 1.3.3 -> 1.4.0 | old updater moved aside",)),
        ("locked installer", locked_installer,
         OK_ROW + (("nouvel essai" if host.wine else "Installation reussie"),)),
    ]
    if host.wine:
        refused = (4, "pending_job.failed_signature.json", "-", "yes")
        rows += [
            ("pinned publisher's installer", plain(wanted="Installation reussie"),
             OK_ROW + ("Installation reussie 1.3.3 -> 1.4.0",)),
            ("installer unsigned", plain(tweak(place__setup_signer=None), wanted="Signature Authenticode"),
             refused + ("Signature Authenticode invalide (NotSigned)",)),
            ("installer of another publisher", plain(tweak(place__setup_signer="other"), wanted="Editeur non"),
             refused + ("Editeur non reconnu pour",)),
            ("development build, other signer", plain(both(tweak(place__pinned=False),
                                                           tweak(place__setup_signer="other")),
                                                      wanted="Installation reussie"),
             OK_ROW + ("Installation reussie 1.3.3 -> 1.4.0",)),
            ("rollback target unsigned", plain(both(tweak(new_trailer__exit=2), tweak(place__previous_signer=None)),
                                               wanted="Signature Authenticode"),
             (10, "pending_job.failed_inno_rollback.json", "-", "yes", "Signature Authenticode invalide")),
            ("planted: unsigned repair setup",
             planted(lambda p: (write_release(p.root / "evil", p.host.program("fake_installer"), {}),
                                tweak(job__setup_path=p.host.path(p.root / "evil"), job__skip_sha=True,
                                      job__rollback_only=True, job__job_id="repair-4242")(p))),
             (4, "pending_job.failed_signature.json", "-", "no", "Signature Authenticode invalide (NotSigned)")),
        ]
    else:
        rows.append(("pinned, no Authenticode here", plain(wanted="Authenticode indisponible"),
                     OK_ROW + ("[WARNING] Authenticode indisponible sur ce systeme : signataire de",)))
    if not host.wine:
        rows.append(("planted: job file is a link", lambda p: (job_as_link(p), planted(lambda q: None)(p))[1],
                     (2, "pending_job.json", "-", "no", "est un lien")))
        rows.append(("declined elevation", declined_elevation,
                     (5, "pending_job.failed_uac.json", "-", "yes", "UAC refuse ou ShellExecuteEx echec")))
        if can_unshare():
            rows.append(("recycled PID", recycled_pid, OK_ROW + ("PID ",)))
    for step, expected in (
            ("job_loaded", ("pending_job.json", "-", "no marker")),
            ("hash_checked", ("pending_job.json", "-", "no marker")),
            ("app_gone", ("pending_job.json", "-", "no marker")),
            ("install_marked", ("pending_job.json", "-", "in_progress=install")),
            ("installer_done", ("pending_job.json", "-", "in_progress=install")),
            ("pending_verify_written", ("pending_job.json", "-", "in_progress=smoke pending_verify")),
            ("smoke_done", ("pending_job.json", "-", "in_progress=smoke")),
            ("outcome_recorded", ("pending_job.succeeded.json", "1.4.0", "no marker"))):
        rows.append((f"killed at {step}", killed_at(step), (KILL_CODE, expected[0], expected[1], "no",
                                                             expected[2])))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--only", default="", help="run the scenarios whose name holds this text")
    options = parser.parse_args()
    certificates = tempfile.TemporaryDirectory(prefix="trellin-e2e-certs-")
    host = Host(options.bin, options.wine, Signer(pathlib.Path(certificates.name)))
    failures = 0
    header = ("scenario", "exit", "outcome file", "last good", "relaunched", "log line")
    print("%-36s %4s  %-40s %-9s %-10s %s" % header)
    for name, scenario, expected in scenarios(host):
        if options.only not in name:
            continue
        with tempfile.TemporaryDirectory(prefix="trellin-e2e-") as folder:
            root = pathlib.Path(folder)
            root.chmod(0o755)
            place = Place(host, root)
            try:
                got = scenario(place)
            except Exception as error:  # a broken scenario is a failed row
                got = ("!", "!", "!", "!", "%s: %s" % (type(error).__name__, error))
            same = (got[0] == expected[0] and got[1] == expected[1] and got[2] == expected[2]
                    and got[3] == expected[3] and expected[4] in got[4])
            print("%-36s %4s  %-40s %-9s %-10s %s%s" % (name, got[0], got[1], got[2], got[3], got[4][:110],
                                                       "" if same else "   <-- expected %r" % (expected,)))
            if not same:
                failures += 1
                if os.environ.get("TRELLIN_E2E_KEEP"):
                    keep = pathlib.Path(tempfile.mkdtemp(prefix="trellin-e2e-kept-"))
                    shutil.copytree(root, keep / "place", symlinks=True)
                    print("    kept in", keep)
    print("%s: %d scenario(s) differ" % ("FAILED" if failures else "ok", failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
