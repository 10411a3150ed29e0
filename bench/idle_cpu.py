#!/usr/bin/env python3
"""CPU time Quillon uses while it sits at the main menu: it should block in poll() and wake only
for the 10-second clock refresh. Usage: bench/idle_cpu.py [build dir] [seconds]"""

import os
import pty
import select
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0

sim = subprocess.Popen([os.path.join(build, "simradio"), "--address", "auto"],
                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
device = sim.stdout.readline().split()[1]
workdir = tempfile.mkdtemp()
env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", QUILLON_COM1=device)
pid, master = pty.fork()
if pid == 0:
    os.chdir(workdir)
    os.execve(os.path.abspath(os.path.join(build, "quillon")), ["quillon"], env)


def drain(until):
    while time.monotonic() < until:
        ready, _, _ = select.select([master], [], [], max(0.0, until - time.monotonic()))
        if ready:
            try:
                os.read(master, 65536)
            except OSError:
                return


def cpu_seconds():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


drain(time.monotonic() + 3)  # start-up and the first drawing
before = cpu_seconds()
drain(time.monotonic() + seconds)
used = cpu_seconds() - before
print(f"idle at the main menu for {seconds:.0f} s: {used:.3f} s of CPU ({100 * used / seconds:.3f} %)")
os.kill(pid, 15)
os.waitpid(pid, 0)
sim.terminate()
