#!/usr/bin/env python3
"""What the end-to-end drivers take for a running copy of Claude: its main processes only.

A copy's helper is its own program started again. Between its fork and its exec it still
shares, or has a copy of, its parent's memory, and /proc shows the parent's program, arguments
and environment for it. A driver that took it for a second main process of the profile waited
for a record that process never writes. The copy here is Python itself, which forks a child
that never execs: that child is such a helper, held at that moment.
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import processes  # noqa: E402

# Forks a child that stays as it is after the fork, and one that becomes a marked helper;
# prints their pids, the main's first, once both are ready; stays until its input ends.
COPY = r"""
import os, sys
def child(then):
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        then(write)
    os.close(write)
    os.read(read, 1)
    return pid
def hold(ready):
    os.write(ready, b"r")
    os.read(0, 1)
    os._exit(0)
def become_helper(ready):
    os.dup2(ready, 3)
    os.execv(sys.executable, [sys.executable, "-c", "import os; os.write(3, b'r'); os.read(0, 1)",
                              "--type=renderer"])
forked = child(hold)
helper = child(become_helper)
print(os.getpid(), forked, helper, flush=True)
sys.stdin.read()
"""


class ClaudeCopiesTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="qv-processes-test-")
        environment = dict(os.environ, HOME=self.home)
        # Started through a shell that stays its parent, as a copy's is the agent: never a
        # program like its own.
        self.copy = subprocess.Popen(["sh", "-c", '"$@"; exit $?', "sh", sys.executable, "-c", COPY,
                                      "--user-data-dir=" + self.home + "/app"],
                                     env=environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.main, self.forked, self.helper = (int(pid) for pid in self.copy.stdout.readline().split())

    def tearDown(self):
        self.copy.stdin.close()
        # Its children read the same input, and end with it as well.
        self.copy.wait(timeout=10)
        os.rmdir(self.home)

    def test_the_main_process_is_the_only_copy(self):
        def identity(pid):
            found = []
            for name in ("cmdline", "environ"):
                with open(f"/proc/{pid}/{name}", "rb") as file:
                    found.append(file.read())
            return found
        # The held child looks exactly like its parent: the fixture shows the case it is for.
        self.assertEqual(identity(self.forked), identity(self.main))
        self.assertEqual(os.readlink(f"/proc/{self.forked}/exe"), os.readlink(f"/proc/{self.main}/exe"))

        copies = processes.claude_copies(sys.executable, self.home)
        self.assertEqual([copy.pid for copy in copies], [self.main])
        self.assertEqual(copies[0].user_data_dir, self.home + "/app")


if __name__ == "__main__":
    unittest.main()
