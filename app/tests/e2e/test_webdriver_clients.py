# SPDX-License-Identifier: MIT
"""The README's Selenium and WebdriverIO snippets, run as they stand there against the built
client: only the installed client's path, the address and the driver's port are replaced."""
# ctest-timeout: 300

import os
import re
import shutil
import socket
import subprocess
from pathlib import Path

import harness

README = Path(__file__).resolve().parents[3] / "README.md"
INSTALLED = "/usr/bin/vask-ops-desktop"
ADDRESS = "https://ops.example.org/"
TITLE = "driven by a client"


def snippet(language: str) -> str:
    """The README's one fenced block in `language` under "Selenium and WebdriverIO"."""
    text = README.read_text()
    section = text[text.index("### Selenium and WebdriverIO"):]
    section = section[:section.index("\n## ")]
    blocks = re.findall(r"^ *```" + language + r"\n(.*?)^ *```", section, re.S | re.M)
    if len(blocks) != 1:
        raise AssertionError(f"README.md has {len(blocks)} {language} snippets, not one")
    lines = blocks[0].splitlines()
    indent = min(len(line) - len(line.lstrip()) for line in lines if line.strip())
    return "\n".join(line[indent:] for line in lines) + "\n"


def debian_python_with_selenium() -> str:
    # Debian's python3-selenium is for the system's Python, which may not be the one running
    # this file.
    for python in ("/usr/bin/python3", shutil.which("python3")):
        if python and subprocess.run([python, "-c", "import selenium"],
                                     capture_output=True).returncode == 0:
            return python
    raise harness.HarnessError("no Python with Selenium (python3-selenium; "
                               "tools/install-deps.sh installs it)")


class WebDriverClientsTest(harness.ClientTestCase):

    def setUp(self):
        super().setUp()
        self.page = self.server.add("/driven", f"<!doctype html><title>{TITLE}</title><p>hi")
        self.status = self.dirs.root / "client-status"
        # The client as the driver starts it, leaving its exit status behind.
        self.client = self.dirs.root / "client-under-driver"
        self.client.write_text("#!/bin/sh\n"
                               f"'{harness.client_path()}' \"$@\"\n"
                               f"echo $? > '{self.status}.tmp'\n"
                               f"mv '{self.status}.tmp' '{self.status}'\n")
        self.client.chmod(0o755)

    def env(self) -> dict[str, str]:
        return harness.webdriver_env(self.display, self.dirs, "about:blank")

    def adapted(self, source: str) -> str:
        for old, new in ((INSTALLED, str(self.client)), (ADDRESS, self.page)):
            self.assertIn(old, source)
            source = source.replace(old, new)
        return source

    def run_snippet(self, argv: list[str], cwd: Path, env: dict[str, str]) -> None:
        # In a group of its own: a driver that the snippet started goes with it.
        process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   start_new_session=True)
        self.addCleanup(harness.end_group, process)
        try:
            stdout, stderr = process.communicate(timeout=harness.scaled(120))
        except subprocess.TimeoutExpired:
            harness.end_group(process)
            stdout, stderr = process.communicate()
            self.fail(f"{argv[-1]} did not end within {harness.scaled(120):.0f} s: "
                      f"{(stdout + stderr).decode(errors='replace')}")
        output = stdout.decode(errors="replace") + stderr.decode(errors="replace")
        self.assertEqual(process.returncode, 0, output)
        self.assertEqual(stdout.decode().strip().splitlines()[-1:], [TITLE], output)
        # Ending the session closed the window, and the client ended with 0.
        harness.poll(self.status.exists, harness.scaled(30), "the client to end")
        self.assertEqual(self.status.read_text().strip(), "0")

    def test_selenium_snippet(self):
        script = self.dirs.root / "session.py"
        script.write_text(self.adapted(snippet("python")))
        self.run_snippet([debian_python_with_selenium(), str(script)], self.dirs.root, self.env())

    def test_webdriverio_snippet(self):
        modules = Path(os.environ.get("VASK_E2E_WEBDRIVERIO", "")) / "node_modules"
        if not (modules / "webdriverio").is_dir():
            raise harness.HarnessError(f"no WebdriverIO in {modules} (CTest's "
                                       "e2e.webdriverio_install puts it there)")
        work = self.dirs.root / "wdio"
        work.mkdir()
        (work / "node_modules").symlink_to(modules)  # where the script's import looks
        port = harness.free_port()
        script = work / "session.mjs"
        source = self.adapted(snippet("js"))
        self.assertIn("port: 4444,", source)
        script.write_text(source.replace("port: 4444,", f"port: {port},"))
        env = self.env()
        process = harness.start_webdriver(self.dirs, port, env)
        self.addCleanup(harness.end_group, process)
        harness.poll(lambda: self.listening(port), harness.scaled(20),
                     "WebKitWebDriver to listen")
        self.run_snippet([shutil.which("node") or "node", str(script)], work, env)

    @staticmethod
    def listening(port: int) -> bool:
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", port)) == 0



if __name__ == "__main__":
    harness.main()
