# SPDX-License-Identifier: MIT
"""End to end: the web process runs its script collector with full collections only (the
generational one kept the elements a live dashboard replaces every second until the script heap
doubled, and the web process grew by gigabytes an hour; bench/long_runs/dashboard.py shows it),
unless the user chose otherwise."""

import harness

SWITCH = "JSC_useGenerationalGC"


def web_process_environment(client: harness.Client) -> dict[str, str]:
    for pid, argv in client.descendants():
        if argv and argv[0].endswith("WebKitWebProcess"):
            with open(f"/proc/{pid}/environ", "rb") as f:
                pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
            return {k.decode(errors="replace"): v.decode(errors="replace") for k, v in pairs}
    return {}


class CollectorTest(harness.ClientTestCase):
    def test_web_process_collects_in_full_unless_the_user_chose(self):
        for name, env, expected in (("default", {}, "false"),
                                    ("user's choice", {SWITCH: "true"}, "true")):
            with self.subTest(name):
                url = self.server.add(f"/{len(self.clients)}", "<!doctype html><title>t</title>"
                                      + self.server.report_script()
                                      + "<script>vaskReport('loaded', 1)</script>")
                client = self.start_client(url=url, env=env)
                self.server.wait_for_report("loaded", index=len(self.clients) - 1)
                found = harness.poll(lambda: web_process_environment(client), 10,
                                     "the web process")
                self.assertEqual(found.get(SWITCH), expected)
                client.stop()


if __name__ == "__main__":
    harness.main()
