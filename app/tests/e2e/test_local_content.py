# SPDX-License-Identifier: MIT
"""The local-content scheme as a hosted page meets it: the embedded start page under
vask://localhost/, with the window's origin allowed to read it."""
# ctest-timeout: 240

import json
import os
import tempfile
from pathlib import Path

import harness

START_PAGE = (Path(__file__).resolve().parents[3] / "desktop-ui" / "index.html").read_bytes()

# Reports what fetching each local path gave, or the failure when the page may not read it.
FETCH_SCRIPT = """
<script>
async function probe(path) {
  try {
    const r = await fetch('vask://localhost' + path);
    const bytes = new Uint8Array(await r.arrayBuffer());
    return {ok: true, status: r.status, type: r.headers.get('Content-Type'),
            length: bytes.length, text: new TextDecoder().decode(bytes)};
  } catch (e) {
    return {ok: false, error: String(e)};
  }
}
(async () => {
  const result = {};
  for (const path of PATHS) result[path] = await probe(path);
  await vaskReport(NAME, result);
  AFTER
})();
</script>
"""


def fetch_page(server, name, paths, after=""):
    script = (FETCH_SCRIPT.replace("PATHS", json.dumps(paths)).replace("NAME", json.dumps(name))
              .replace("AFTER", after))
    return (f"<!doctype html><html><head><meta charset='utf-8'>{server.report_script()}</head>"
            f"<body><p>{name}</p>{script}</body></html>")


class LocalContentTest(harness.ClientTestCase):

    def test_hosted_page_reads_start_page_and_types(self):
        url = self.server.add("/", fetch_page(self.server, "local", ["/", "/style.css",
                                                                      "/index.html?x=1#top"]))
        self.start_client(url=url)
        got = self.server.wait_for_report("local", timeout=60)

        for path, content_type in (("/", "text/html"), ("/style.css", "text/css"),
                                   ("/index.html?x=1#top", "text/html")):
            with self.subTest(path=path):
                answer = got[path]
                # A cross-origin fetch only succeeds when Access-Control-Allow-Origin names the
                # page's origin, here http://127.0.0.1 with the server's port.
                self.assertTrue(answer["ok"], answer)
                self.assertEqual(answer["status"], 200)
                self.assertEqual(answer["type"], content_type)
                self.assertEqual(answer["length"], 498)
                self.assertEqual(answer["text"].encode(), START_PAGE)

    def test_other_origin_may_not_read_it(self):
        # The allowed origin is the window's first address, port included: a page of the same
        # host on another port, reached later by a link, cannot read the answer.
        with harness.ProbeServer() as other:
            other_url = other.add("/", fetch_page(other, "other", ["/"]))
            first = self.server.add("/", fetch_page(
                self.server, "first", ["/"], f"location.href = {json.dumps(other_url)};"))
            self.start_client(url=first)
            allowed = self.server.wait_for_report("first", timeout=60)
            refused = other.wait_for_report("other", timeout=60)
        self.assertTrue(allowed["/"]["ok"], allowed)
        self.assertFalse(refused["/"]["ok"], refused)

    def test_start_page_shown_in_the_window(self):
        url = self.server.add("/", "<!doctype html><script>location.href = "
                                   "'vask://localhost/'</script>")
        client = self.start_client(url=url)
        window = client.wait_window(timeout=60)
        area = window.client_area()
        # The page has no script to report with; its background colour shows it is drawn.
        x = int(area.x + area.width / 2)
        y = int(area.y + area.height - 40)

        harness.poll(lambda: self.display.pixel(x, y) == (0xF6, 0xF8, 0xF6), harness.scaled(60),
                     "the start page's background", interval=0.25)
        target = Path(os.environ.get("VASK_E2E_ARTIFACTS") or tempfile.gettempdir())
        target.mkdir(parents=True, exist_ok=True)
        shot = self.display.screenshot(target / "local_content_start_page.png")
        self.assertGreater(shot.stat().st_size, 0)


if __name__ == "__main__":
    harness.main()
