#!/usr/bin/env python3
"""A soak of zivo_watch: many passes of one simulated maintenance PC, faults drawn at random
before each pass, every invariant checked after each pass.

    soak.py --build BUILD_DIR --passes N --seed S [--network N] [--keep DIR] [--verbose]

From one seed the runner lays out a site of three arrays (sim/build_site.sh), starts its
controllers and runs the real program pass after pass. Between passes the simulated clock moves
on by minutes to days; during a pass it runs RATE times as fast as the real one (libfaketime,
which also shortens the program's pauses by as much), while the SSH and command time limits,
which read the monotonic clock, keep real time. Before each pass it draws faults from the menu
(FAULTS), from a generator seeded with the seed and the pass's number; after it, it checks the
invariants (check_invariants). The first breach stops the run with the seed, the pass, the faults
drawn and the site kept; the same seed and number of passes draw the same faults again (where a
kill lands depends on how long passes take). The last lines are a summary: the passes, the
faults drawn by kind and the checks made by invariant.
"""

import argparse
import datetime
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from collections import Counter

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
RATE = 50  # how much faster than the real clock the simulated one runs during a pass
ARRAYS = 3
PIN_LINE = re.compile(r"^\[(127\.[0-9.]+)\]:20522 ")
STAMP = re.compile(rb"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}")
ENTRY = re.compile(rb"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (TRACE|DEBUG|INFO |WARN |ERROR): \[")
ARCHIVE = re.compile(r"^RIZAvazuve_(\d+)_(\d{14})(\.zip|\.end)?$")
LDEVS = ("12288", "12289")  # what the simulated pool answers list
LOCK_HELD = "別の収集処理が実行中のため"  # the ERROR of a start while a pass runs

# The limits the program gets (milliseconds), short so that a fault costs seconds.
LIMITS = {
    "ZIVO_SSH_CONNECT_LIMIT_MS": 2000,
    "ZIVO_SSH_LOGIN_LIMIT_MS": 4000,
    "ZIVO_SSH_INACTIVITY_LIMIT_MS": 3000,
    "ZIVO_SSH_COMMAND_TIME_LIMIT_MS": 8000,
    "ZIVO_COMMAND_TIME_LIMIT_MS": 5000,
}
# The local commands of one array's collection at most (raidinf's login, list, add, delete,
# download, logout and their retries; the dump; the change report's 7-Zip listing and extraction
# of up to four earlier archives; 7-Zip twice; the copy), for the time budget.
LOCAL_COMMANDS_PER_ARRAY = 48
# The first line of a change report, in the program's code page.
CHANGE_REPORT_HEADER = "構成の変更の報告(シリアル番号:".encode("cp932")
# The program's pauses of one array at most (the report's login retries of 2 minutes, the
# serial's and the report's waits), in simulated seconds.
PAUSES_PER_ARRAY_S = 1800


class Breach(Exception):
    pass


# The invariants in the words README gives them, by number.
INVARIANTS = {
    1: "publications whole",
    2: "no generation lost",
    3: "nothing left behind",
    4: "log and exit status true",
    5: "no password to an impostor",
    6: "within its limits",
}


def invariant_name(number):
    return f"{number} ({INVARIANTS[number]})"


def expect(condition, invariant, message, stats):
    stats[invariant] += 1
    if not condition:
        raise Breach(f"invariant {invariant_name(invariant)}: {message}")


def write_bytes(path, data):
    with open(path, "wb") as file:
        file.write(data)


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def archives(folder):
    """{name: (serial, stamp, kind)} of the collection's archives in folder."""
    found = {}
    for name in os.listdir(folder) if os.path.isdir(folder) else []:
        match = ARCHIVE.match(name)
        if match:
            found[name] = (match.group(1), match.group(2), match.group(3) or "")
    return found


def generations(found, serial, limit):
    """The zips of serial among found archives that are generations: none stamped ahead of limit."""
    return [name for name, (of, stamp, kind) in found.items()
            if of == serial and kind == ".zip" and stamp <= limit]


class Controller:
    def __init__(self, site, address, serial, data):
        self.site, self.address, self.serial, self.data = site, address, serial, data
        self.process = None
        self.extra = None
        self.log = os.path.join(site.root, f"commands-{address}.log")
        self.read_to = 0

    def run_as(self, extra, up):
        """Runs with these options (or not at all), restarted only when they change."""
        if self.process is not None and (not up or extra != self.extra):
            self.stop()
        if up and self.process is None:
            self.start(extra)

    def start(self, extra):
        command = [os.path.join(self.site.build, "zivo_controller_sim"), "--address", self.address,
                   "--serial", self.serial, "--data", self.data, "--command-log", self.log] + extra
        out = os.path.join(self.site.root, f"controller-{self.address}.out")
        self.extra = extra
        self.process = subprocess.Popen(command, stdout=open(out, "wb"), stderr=subprocess.STDOUT,
                                        start_new_session=True)
        for _ in range(500):  # ten seconds
            with open(out, "rb") as file:
                if b"listening" in file.read():
                    return
            time.sleep(0.02)
        raise RuntimeError(f"controller {self.address} did not start: {command}")

    def stop(self):
        if self.process is not None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            self.process = None

    def new_log_lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as file:
            file.seek(self.read_to)
            data = file.read()
        self.read_to += len(data)
        return data.decode("utf-8", "replace").splitlines()


def address_of(line):
    """The controller address a known-hosts line pins, or None."""
    match = PIN_LINE.match(line)
    return match.group(1) if match else None


class Site:
    """The simulated maintenance PC and what the runner knows of it."""

    def __init__(self, build, root, network):
        self.build, self.root, self.network = build, root, network
        subprocess.run(["bash", os.path.join(SOURCE, "sim/build_site.sh"), "--root", root,
                        "--program", build, "--arrays", str(ARRAYS), "--network", str(network),
                        "--dump", "on", "--life", "3"], check=True, stdout=subprocess.DEVNULL)
        self.program = os.path.join(root, "program")
        self.environment = dict(os.environ)
        with open(os.path.join(root, "site.env")) as file:
            for line in file:
                name, _, value = line.rstrip("\n").partition("=")
                self.environment[name] = value
        self.environment.update({name: str(value) for name, value in LIMITS.items()})
        self.controllers = []
        with open(os.path.join(root, "controllers.txt")) as file:
            for line in file:
                address, serial, data = line.split()[:3]
                self.controllers.append(Controller(self, address, serial, data))
        self.life = 3
        self.dump = True
        self.monitored = {f"41000{i}": True for i in range(1, ARRAYS + 1)}
        self.command_list = self.read_command_list()
        self.real_pins = {}  # {address: line} of the controllers' own keys, as passes pin them

    def pinned_to_real_keys(self):
        """The addresses whose pin is the controller's own key."""
        return {address for address, line in self.pins().items()
                if self.real_pins.get(address) == line}

    def learn_real_pins(self, impostors):
        """Takes the new pins of addresses where the controller itself answered as its own."""
        for address, line in self.pins().items():
            if address not in impostors:
                self.real_pins.setdefault(address, line)

    def unpin_impostors(self):
        """The operator's "ssh-keygen -R" for every address pinned to a key not its own (an impostor
        met where no pin stood is trusted on first use, by design). Answers how many."""
        wrong = set(self.pins()) - self.pinned_to_real_keys()
        if wrong:
            kept = [line for line in self.known_hosts() if address_of(line) not in wrong]
            with open(self.path("known_hosts_for_k.txt"), "w", newline="") as file:
                file.writelines(kept)
        return len(wrong)

    def read_command_list(self):
        with open(os.path.join(self.program, "RM_command.txt"), encoding="cp932") as file:
            return {line.strip() for line in file if line.strip() and not line.startswith("#")}

    def path(self, *parts):
        return os.path.join(self.program, *parts)

    def write_settings(self):
        with open(self.path("watch_for_k.ini"), "w", newline="\r\n") as file:
            file.write(f"start_collection=on\ndump_collection={'on' if self.dump else 'off'}\n"
                       f"config_changes=on\nlog_life_time={self.life}\nuser=\npassword=\n")

    def set_monitored(self, folder, monitored):
        self.monitored[folder] = monitored
        status = os.path.join(self.root, "svp/wk", folder, "svp_send/status.properties")
        with open(status, "w") as file:
            file.write("com.storage.sanproject.process.name=array\n"
                       "com.storage.sanproject.process.status="
                       f"{'Ready' if monitored else 'Stopped'}\n")

    def known_hosts(self):
        """The lines of the known hosts file, their ends kept."""
        try:
            with open(self.path("known_hosts_for_k.txt"), "rb") as file:
                return file.read().decode("ascii", "replace").splitlines(keepends=True)
        except FileNotFoundError:
            return []

    def pins(self):
        """{address: line} of the known hosts file."""
        return {address_of(line): line.strip() for line in self.known_hosts() if address_of(line)}


class Pass:
    """One pass: its faults, how it is run and what it is expected to keep."""

    def __init__(self, number, now):
        self.number, self.now = number, now
        self.faults = []  # (kind, detail)
        self.options = {}  # controller address -> extra options
        self.down = set()
        self.impostors = set()
        self.kill_at = None  # when the pass is killed, as a share of a pass's usual length
        self.second_at = None  # when the program is started a second time, the same way
        self.mounts = []  # (folder, read_only)
        self.restore = []  # what the operator mends after the pass


def log_uniform(rng, low, high):
    return low * (high / low) ** rng.random()


# The menu: each entry draws one fault into the pass. Weights: how often it is drawn.
def fault_kill(rng, site, run):
    run.kill_at = rng.random()
    run.faults.append(("kill", f"at {run.kill_at:.0%} of a pass"))


def fault_second_start(rng, site, run):
    run.second_at = rng.random()
    run.faults.append(("second start", f"at {run.second_at:.0%} of a pass"))


CONTROLLER_FAULTS = {
    "down": None,
    "refuse-login": ["--refuse-login"],
    "drop-syns": ["--drop-syns"],
    "slow": ["--slow-first", "1500"],
    "silent": ["--silent"],
    "failing-command": ["--exit-status", "3", "--fault-command", "raidcom get port",
                        "--fail-first", "1"],
    "no-status": ["--no-status-after", "200"],
    "drop-mid-output": ["--drop-after", "300"],
    "newline-flood": ["--newline-flood"],
    "impostor": None,
}


def fault_controller(rng, site, run):
    controller = rng.choice(site.controllers)
    kind = rng.choice(sorted(CONTROLLER_FAULTS))
    pinned = controller.address in site.pinned_to_real_keys()
    if kind == "impostor" and not pinned:
        kind = "down"  # an impostor at an address without a pin is trusted on first use
    if kind == "down":
        run.down.add(controller.address)
    elif kind == "impostor":
        run.impostors.add(controller.address)
        run.options[controller.address] = ["--host-key", os.path.join(site.root, "impostor.key")]
    else:
        run.options[controller.address] = CONTROLLER_FAULTS[kind]
    run.faults.append((f"controller {kind}", controller.address))


def fault_full_folder(rng, site, run):
    folder = rng.choice(["release", "rawdata"])
    run.mounts.append((folder, False))
    run.faults.append((f"{folder} on a small filesystem", ""))


def fault_read_only_folder(rng, site, run):
    folder = rng.choice(["release", "rawdata"])
    run.mounts.append((folder, True))
    run.faults.append((f"{folder} read-only", ""))


def fault_clock(rng, site, run):
    days = rng.uniform(1, 20)
    if rng.random() < 0.5:
        run.now -= datetime.timedelta(days=days)
        run.faults.append(("clock set back", f"{days:.1f} days"))
    else:
        run.now += datetime.timedelta(days=days * 2)
        run.faults.append(("clock set forward", f"{days * 2:.1f} days"))


def fault_raidinf(rng, site, run):
    command = rng.choice(["login", "list", "add", "download", "logout", "delete"])
    kind = rng.choice(["fail", "hang"])
    count = 1 if kind == "hang" else rng.randint(1, 5)
    store = os.path.join(site.root, "raidinf_store")
    for server in os.listdir(store):
        if os.path.isdir(os.path.join(store, server)):
            faults = os.path.join(store, server, "faults")
            write_bytes(faults, f"{kind} {command} {count}\n".encode())
            run.restore.append(lambda faults=faults: write_bytes(faults, b""))
    run.faults.append((f"raidinf {kind} {command}", f"{count} times"))


def fault_dump(rng, site, run):
    folder = f"41000{rng.randint(1, ARRAYS)}"
    mode = rng.choice(["fail", "none", "later", "writer"])
    mode_file = os.path.join(site.root, "svp/wk", folder, "DKC200/mp/pc/dump_mode")
    write_bytes(mode_file, f"{mode}\n".encode())
    run.restore.append(lambda: os.path.exists(mode_file) and os.remove(mode_file))
    run.faults.append((f"dump {mode}", folder))


def fault_edit(rng, site, run):
    edit = rng.choice(["life", "dump", "array", "pin-removed", "crlf", "lone-cr", "removed"])
    hosts = site.path("known_hosts_for_k.txt")
    if edit == "life":
        site.life = rng.randint(1, 5)
        kind, detail = "edit log_life_time", str(site.life)
    elif edit == "dump":
        site.dump = not site.dump
        kind, detail = "edit dump_collection", "on" if site.dump else "off"
    elif edit == "array":
        folder = f"41000{rng.randint(1, ARRAYS)}"
        site.set_monitored(folder, not site.monitored[folder])
        kind = "edit array " + ("monitored" if site.monitored[folder] else "no longer monitored")
        detail = folder
    elif edit == "removed" and os.path.exists(hosts):
        os.remove(hosts)  # every key is pinned anew at its first login
        kind, detail = "edit known hosts removed", ""
    elif os.path.exists(hosts):
        with open(hosts, "rb") as file:
            content = file.read()
        if edit == "pin-removed":
            lines = content.splitlines(keepends=True)
            if lines:
                del lines[rng.randrange(len(lines))]
            content = b"".join(lines)
        elif edit == "crlf":
            content = content.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        else:
            # One pass with a file that stops every login; the operator mends it afterwards.
            saved = content
            content = content.replace(b"\r\n", b"\n").replace(b"\n", b"\r")
            run.restore.append(lambda: write_bytes(hosts, saved))
        write_bytes(hosts, content)
        kind, detail = f"edit known hosts {edit}", ""
    else:
        kind, detail = f"edit known hosts {edit}", "no file yet"
    site.write_settings()
    run.faults.append((kind, detail))


FAULTS = [
    (fault_kill, 4),
    (fault_second_start, 1),
    (fault_controller, 6),
    (fault_full_folder, 2),
    (fault_read_only_folder, 1),
    (fault_clock, 2),
    (fault_raidinf, 2),
    (fault_dump, 2),
    (fault_edit, 3),
]


def named(faults):
    return ", ".join(f"{kind} {detail}".strip() for kind, detail in faults)


def can_mount(root):
    """Whether a tmpfs can be mounted here (as root, with the right to mount)."""
    probe = os.path.join(root, "mount_probe")
    os.mkdir(probe)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", probe],
                             stderr=subprocess.DEVNULL).returncode == 0
    if mounted:
        subprocess.run(["umount", probe], check=True)
    os.rmdir(probe)
    return mounted


def draw_faults(rng, menu, site, run, stats):
    if rng.random() < 0.35:
        return
    functions = [function for function, _ in menu]
    weights = [weight for _, weight in menu]
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
        function = rng.choices(functions, weights)[0]
        function(rng, site, run)
        stats[run.faults[-1][0]] += 1


def space_taken(folder):
    """What folder's files and folders take on a tmpfs: whole pages."""
    pages = 1
    for where, folders, files in os.walk(folder):
        pages += len(folders)
        for name in files:
            pages += (os.path.getsize(os.path.join(where, name)) + 4095) // 4096
    return pages * 4096


class Mounts:
    """The folders of a pass on a filesystem of their own: small (it fills up) or read-only."""

    def __init__(self, site, run, rng):
        self.site, self.done = site, []
        for folder, read_only in run.mounts:
            path = site.path(folder)
            held = path + ".held"
            if os.path.exists(held) or not os.path.isdir(path):
                continue
            os.rename(path, held)
            os.mkdir(path)
            room = space_taken(held) + rng.randint(16, 160) * 1024
            subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={room}", "tmpfs", path],
                           check=True)
            subprocess.run(["cp", "-a", held + "/.", path], check=True)
            if read_only:
                subprocess.run(["mount", "-o", "remount,ro", path], check=True)
            self.done.append((path, held))

    def release(self):
        for path, held in self.done:
            shutil.rmtree(held)
            shutil.copytree(path, held, symlinks=True)
            subprocess.run(["umount", path], check=True)
            os.rmdir(path)
            os.rename(held, path)


class Record:
    """What the runner knows was published and kept, across passes."""

    def __init__(self):
        self.published = {}  # zip name seen in release with its .end -> (sha256, order seen)
        self.publications = 0
        self.rawdata = set()  # zip names in rawdata after the last pass
        self.tested = set()  # zip names that tested whole


def start_program(site, run):
    environment = dict(site.environment)
    environment.update({"LD_PRELOAD": FAKETIME, "DONT_FAKE_MONOTONIC": "1",
                        "FAKETIME": run.now.strftime("@%Y-%m-%d %H:%M:%S") + f" x{RATE}"})
    return subprocess.Popen([site.path("zivo_watch")], cwd=site.program, env=environment,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def run_program(site, run, usual_length):
    """Runs the pass, with its kill and its second start at their moments. Answers the exit status
    (None when killed), whether it was killed, its length in seconds, and the second start's exit
    status when the pass still ran as it ended (None otherwise)."""
    started = time.monotonic()
    process = start_program(site, run)

    def moment(share):
        return None if share is None else started + 0.01 + share * usual_length

    kill_time, second_time = moment(run.kill_at), moment(run.second_at)
    second_status = None
    while process.poll() is None:
        now = time.monotonic()
        if kill_time is not None and now >= kill_time:
            os.killpg(process.pid, signal.SIGKILL)
            break
        if second_time is not None and now >= second_time:
            second_time = None
            second = start_program(site, run)
            status = second.wait(timeout=60)
            second_status = status if process.poll() is None else None
        time.sleep(0.005)
    status = process.wait()
    killed = status == -signal.SIGKILL
    # What the pass started and left running in its group goes with it, as at the next start of
    # the machine; the lock is then free.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    return (None if killed else status), killed, time.monotonic() - started, second_status


def end_processes(pattern):
    """Ends the processes whose command lines match pattern; what they were ("PID COMMAND")."""
    found = subprocess.run(["pgrep", "-a", "-f", pattern], capture_output=True,
                           text=True).stdout.strip()
    subprocess.run(["pkill", "-KILL", "-f", pattern], stderr=subprocess.DEVNULL)
    return found


def pass_budget(site):
    """The longest a pass may take, in real seconds: every controller tried to its limits, every
    local command to its limit, and the pauses at the simulated clock's rate."""
    remote = LIMITS["ZIVO_SSH_CONNECT_LIMIT_MS"] + LIMITS["ZIVO_SSH_LOGIN_LIMIT_MS"] + \
        (len(site.command_list) + len(LDEVS) + 1) * LIMITS["ZIVO_SSH_COMMAND_TIME_LIMIT_MS"]
    local = LOCAL_COMMANDS_PER_ARRAY * LIMITS["ZIVO_COMMAND_TIME_LIMIT_MS"]
    per_array = (2 * remote + local) / 1000 + PAUSES_PER_ARRAY_S / RATE
    return ARRAYS * per_array + 30


def log_lines_of_pass(site, offset):
    """What the pass added to the log, and where the next pass's part starts."""
    path = site.path("ZIVO_WATCH_EXEC_for_k.log")
    if not os.path.exists(path):
        return b"", 0
    with open(path, "rb") as file:
        if os.path.getsize(path) < offset:  # the log was started anew
            offset = 0
        file.seek(offset)
        data = file.read()
    return data, offset + len(data)


def check_pass(site, run, outcome, record, stats):
    try:
        check_invariants(site, run, outcome, record, stats)
    except Breach as breach:
        breach.run, breach.outcome = run, outcome
        raise


def check_invariants(site, run, outcome, record, stats):
    raw, rel = archives(site.path("rawdata")), archives(site.path("release"))
    # A folder that was read-only keeps what an interrupted pass left in it till a later pass.
    read_only = {folder for folder, ro in run.mounts if ro}
    published = check_publications(site, outcome, record, raw, rel, read_only, stats)
    check_generations(site, run, outcome, record, raw, rel, published, stats)
    check_leftovers(site, outcome, raw, read_only, stats)
    check_log(outcome, published, stats)
    check_controllers(site, run, stats)
    budget = pass_budget(site)
    expect(outcome.elapsed <= budget, 6,
           f"the pass took {outcome.elapsed:.1f} s, its limits allow {budget:.0f} s", stats)


def check_publications(site, outcome, record, raw, rel, read_only, stats):
    """1. Every .end has its zip, equal to rawdata's and to what was first published under that
    name; once a pass has ended, no zip without its .end. Answers the serials published anew."""
    new_publications = set()
    for name, (serial, _, kind) in rel.items():
        if kind != ".end":
            continue
        zip_name = name[:-4] + ".zip"
        expect(zip_name in rel, 1, f"release/{name} without its zip", stats)
        digest = sha256(site.path("release", zip_name))
        if zip_name in raw:
            expect(digest == sha256(site.path("rawdata", zip_name)), 1,
                   f"release/{zip_name} differs from rawdata's", stats)
        if zip_name in record.published:
            expect(digest == record.published[zip_name][0], 1,
                   f"release/{zip_name} changed after it was published", stats)
        else:
            record.published[zip_name] = (digest, record.publications)
            record.publications += 1
            new_publications.add(serial)
    if not outcome.killed and "release" not in read_only:
        for name, (_, _, kind) in rel.items():
            if kind == ".zip":
                expect(name[:-4] + ".end" in rel, 1, f"release/{name} without its .end", stats)
    return new_publications


def check_generations(site, run, outcome, record, raw, rel, published, stats):
    """2. No generation lost that retention did not remove, none beyond log_life_time, every new
    zip whole."""
    limit = (outcome.end_time + datetime.timedelta(minutes=2)).strftime("%Y%m%d%H%M%S")
    zips = {name for name, (_, _, kind) in raw.items() if kind == ".zip"}
    packed = {raw[name][0] for name in zips - record.rawdata}
    # Retention deletes a serial's generations only after packing a new one, and only those
    # beyond log_life_time; an archive stamped ahead of the clock is no generation.
    for name in record.rawdata - zips:
        _, serial, stamp = ARCHIVE.match(name).group(0, 1, 2)
        kept = generations(raw, serial, limit)
        expect(serial in packed, 2, f"rawdata/{name} went, and no newer one of its serial came",
               stats)
        expect(len(kept) >= site.life and stamp <= limit, 2,
               f"rawdata/{name} went while {len(kept)} generations stay (log_life_time "
               f"{site.life})", stats)
    # A published archive goes only once a later publication of its serial stands announced (the
    # deletion may end in a later pass than the publication, when a pass is killed between).
    for name, (_, order) in list(record.published.items()):
        serial = ARCHIVE.match(name).group(1)
        if name not in rel:
            later = [other for other, (_, after) in record.published.items()
                     if after > order and ARCHIVE.match(other).group(1) == serial
                     and other[:-4] + ".end" in rel]
            expect(later, 2, f"published release/{name} went without a later publication", stats)
            del record.published[name]
    if not outcome.killed and not any(kind.startswith(("rawdata", "release"))
                                      for kind, _ in run.faults):
        for serial in packed:
            kept = generations(raw, serial, limit)
            expect(len(kept) <= site.life, 2,
                   f"{len(kept)} generations of {serial} in rawdata (log_life_time {site.life})",
                   stats)
        for serial in published:
            kept = generations(rel, serial, limit)
            expect(len(kept) == 1, 2, f"{len(kept)} generations of {serial} in release", stats)
    for name in zips - record.tested:
        result = subprocess.run(["7za", "t", site.path("rawdata", name)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        expect(result.returncode == 0, 2, f"rawdata/{name} is no whole zip", stats)
        # A change report travels whole or not at all (one that could not be written is removed).
        report = subprocess.run(["7za", "e", "-so", site.path("rawdata", name),
                                 "configinfo_changes.txt"], capture_output=True).stdout
        expect(not report or (report.startswith(CHANGE_REPORT_HEADER) and report.endswith(b"\r\n")),
               2, f"rawdata/{name} holds a change report cut short", stats)
        record.tested.add(name)
    record.rawdata = zips


def check_leftovers(site, outcome, raw, read_only, stats):
    """3. Nothing temporary or running left once a pass has ended, the lock free, and a second
    start refused while the pass ran."""
    if not outcome.killed:
        leftovers = [name for name in os.listdir(site.program) if name.endswith(".new")]
        leftovers += [name for name in ("tmp", "tmp_env") if os.path.exists(site.path(name))]
        if "rawdata" not in read_only:
            leftovers += [name for name in os.listdir(site.path("rawdata"))
                          if name.endswith(".tmp")]
            leftovers += [name for name, (_, _, kind) in raw.items()
                          if kind == "" and name + ".zip" not in raw]
        expect(not leftovers, 3, f"left after the pass: {leftovers}", stats)
        # A command that the pass ended at its time limit is ended with everything it started.
        expect(not outcome.running, 3, f"still running after the pass: {outcome.running}", stats)
    lock = subprocess.run(["flock", "-n", site.path("zivo_watch.lock"), "true"])
    expect(lock.returncode == 0, 3, "the lock is still held", stats)
    if outcome.second is not None:
        expect(outcome.second == 255 and LOCK_HELD.encode("cp932") in outcome.log, 3,
               f"a second start while the pass ran ended with {outcome.second}", stats)


def check_log(outcome, published, stats):
    """4. The pass's log: code page 932, each line an entry or a line of a block that the entry
    before quotes (a command's output), which never looks like one; the end line; an exit status
    of 0 or -1 that agrees with what was published."""
    try:
        text = outcome.log.decode("cp932")
    except UnicodeDecodeError as error:
        raise Breach(f"invariant {invariant_name(4)}: the log is not code page 932: {error}")
    stats[4] += 1
    lines = outcome.log.split(b"\r\n")
    expect(not outcome.log or ENTRY.match(lines[0]) is not None, 4,
           f"the pass's log does not start with an entry: {lines[0]!r}", stats)
    for line in lines:
        if STAMP.match(line):
            expect(ENTRY.match(line) is not None, 4, f"a line that looks like an entry: {line!r}",
                   stats)
    if not outcome.killed:
        status = outcome.status
        expect("処理終了(rc:" in text, 4, "no end-of-pass line", stats)
        expect(status in (0, 255), 4, f"the pass ended with status {status}", stats)
        if status == 0:
            expect(published, 4, "exit 0 but nothing was published", stats)
        if not published:
            expect(status == 255, 4, f"nothing published but exit {status}", stats)


def check_controllers(site, run, stats):
    """5. No password to an impostor where the controller's own key is pinned; no command but the
    list's and the pool's volumes."""
    allowed = site.command_list | {f"raidcom get ldev -ldev_id {ldev}" for ldev in LDEVS}
    for controller in site.controllers:
        for line in controller.new_log_lines():
            if line.startswith("password login"):
                expect(controller.address not in run.impostors & run.guarded, 5,
                       f"a password went to the impostor at {controller.address}", stats)
            else:
                expect(line in allowed, 5, f"{controller.address} got {line!r}", stats)


class Outcome:
    """How a pass went: its exit status (None when killed), its length, what it logged and left
    running, and the simulated time at its end."""

    def __init__(self, run, status, killed, elapsed, running, log, second):
        self.status, self.killed, self.elapsed, self.running, self.log = (
            status, killed, elapsed, running, log)
        self.second = second  # a second start's exit status, while the pass ran
        self.end_time = run.now + datetime.timedelta(seconds=elapsed * RATE + 1)


class Soak:
    def __init__(self, arguments):
        self.seed = arguments.seed
        self.root = arguments.keep or tempfile.mkdtemp(prefix="zivo_soak_")
        self.site = Site(os.path.abspath(arguments.build), self.root, arguments.network)
        self.site.write_settings()
        self.menu = FAULTS
        if not can_mount(self.root):
            self.menu = [(f, w) for f, w in FAULTS
                         if f not in (fault_full_folder, fault_read_only_folder)]
            print("soak: no tmpfs can be mounted here: the full and read-only folders are left out")
        self.now = datetime.datetime(2027, 1, 4, 9, 0, 0)
        self.lived = datetime.timedelta()  # the simulated time the passes and the pauses took
        self.record = Record()
        self.faults, self.checks = Counter(), Counter()
        self.log_offset = 0
        self.with_faults = 0
        self.lengths = []  # of the passes without faults, in seconds

    def run_pass(self, number):
        # Each pass draws from a generator of its own: the faults of pass N are the same whatever
        # the earlier passes came to (a kill's moment is a share of a pass's usual length here).
        rng = random.Random(f"{self.seed}/{number}")
        run = Pass(number, self.now)
        if number > 1:  # the first pass pins the controllers' keys
            draw_faults(rng, self.menu, self.site, run, self.faults)
        # A password may go to an impostor only where no pin of the real key stands (trust on
        # first use), an edit of this pass included.
        run.guarded = self.site.pinned_to_real_keys()
        self.with_faults += bool(run.faults)
        for controller in self.site.controllers:
            controller.run_as(run.options.get(controller.address, []),
                              controller.address not in run.down)
        mounts = Mounts(self.site, run, rng)
        try:
            recent = sorted(self.lengths[-20:])
            usual = recent[len(recent) // 2] if recent else 0.5
            status, killed, elapsed, second = run_program(self.site, run, usual)
        finally:
            # The helpers of a dump batch file run in sessions of their own by design; what else
            # runs is what the pass left (a killed pass's tools are expected to).
            end_processes(f"^{re.escape(self.root)}/svp/")
            running = end_processes(f"^{re.escape(self.root)}/(program/wincmd|drive_c/)")
            mounts.release()
        if not killed and not run.faults:
            self.lengths.append(elapsed)
        log, self.log_offset = log_lines_of_pass(self.site, self.log_offset)
        outcome = Outcome(run, status, killed, elapsed, running, log, second)
        self.faults["kill that landed"] += killed
        self.faults["second start while the pass ran"] += second is not None
        check_pass(self.site, run, outcome, self.record, self.checks)
        for mend in run.restore:
            mend()
        self.site.learn_real_pins(run.impostors)
        self.faults["impostor pin removed by the operator"] += self.site.unpin_impostors()
        interval = datetime.timedelta(minutes=log_uniform(rng, 10, 3 * 24 * 60))
        self.now = outcome.end_time + interval
        self.lived += outcome.end_time - run.now + interval
        return run, outcome

    def summary(self, passes):
        days = self.lived.total_seconds() / 86400
        return "\n".join([
            f"soak seed {self.seed}: {passes} passes over {days:.0f} simulated days, "
            f"{self.with_faults} with faults; no breach",
            "  faults drawn: " + ", ".join(f"{kind} {count}"
                                           for kind, count in sorted(self.faults.items())),
            "  invariants checked: " + ", ".join(f"{invariant_name(number)}: {count}"
                                                 for number, count in sorted(self.checks.items()))])

    def stop(self):
        for controller in self.site.controllers:
            controller.stop()


def soak(arguments):
    run = None
    session = Soak(arguments)
    try:
        for number in range(1, arguments.passes + 1):
            run, outcome = session.run_pass(number)
            if arguments.verbose:
                print(f"pass {number} {run.now:%Y-%m-%d %H:%M} "
                      f"{'killed' if outcome.killed else outcome.status} {outcome.elapsed:.1f}s "
                      f"{named(run.faults)}")
    except Breach as breach:
        print(f"BREACH at pass {breach.run.number} of seed {arguments.seed}: {breach}")
        print(f"  faults drawn: {named(breach.run.faults) or 'none'}")
        outcome = breach.outcome
        print(f"  exit status: {'killed' if outcome.killed else outcome.status}, "
              f"{outcome.elapsed:.1f} s")
        print(f"  site kept in {session.root}; again: ./soak.sh --seed {arguments.seed} "
              f"--passes {breach.run.number}")
        return 1
    finally:
        session.stop()
    print(session.summary(arguments.passes))
    if not arguments.keep:
        shutil.rmtree(session.root, ignore_errors=True)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--passes", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    # Apart from the addresses of ./test.sh's soaks (170 and 171), so that both can run at once.
    parser.add_argument("--network", type=int, default=172)
    parser.add_argument("--keep", help="lay the site out in this folder and keep it")
    parser.add_argument("--verbose", action="store_true")
    sys.exit(soak(parser.parse_args()))


if __name__ == "__main__":
    main()
