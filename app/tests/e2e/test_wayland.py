# SPDX-License-Identifier: MIT
"""End to end, Wayland only: the client on a scale 2 output, and through XWayland in a Wayland
session. (Everything else runs on Wayland from the other files, with VASK_E2E_DISPLAY=wayland.)"""

import unittest

import harness

PROBE = ("{dpr: devicePixelRatio, w: innerWidth, h: innerHeight, "
         "screen: [screen.width, screen.height]}")


@unittest.skipUnless(harness.ON_WAYLAND, "needs the Wayland compositor (VASK_E2E_DISPLAY=wayland)")
class WaylandTest(harness.ClientTestCase):

    def run_probe(self, display, name: str, **options) -> tuple[dict, harness.Client]:
        url = self.server.add(f"/{name}", self.server.probe_page(name, PROBE))
        client = harness.Client(display, self.dirs, url=url, name=name, **options)
        self.clients.append(client)
        client.wait_window()
        return self.server.wait_for_report(name), client

    def area_size(self, client: harness.Client) -> tuple[int, int]:
        area = client.windows()[0].client_area()
        return area.width, area.height

    def test_scale_2_output_doubles_the_pixels_and_keeps_the_css_viewport(self):
        at_1, client = self.run_probe(self.display, "scale1")
        size_at_1 = self.area_size(client)
        client.stop()
        with harness.make_display(size=(3840, 2400), scale=2) as hidpi:
            at_2, client = self.run_probe(hidpi, "scale2")
            window = client.windows()[0]
            self.assertEqual(self.area_size(client), size_at_1)  # in logical pixels
            hidpi.screenshot(self.dirs.root / "scale2.png")
            window.close()
            self.assertEqual(client.wait_exit(), 0, client.stderr_text())
        self.assertEqual(at_1["dpr"], 1)
        self.assertEqual(at_2["dpr"], 2)
        self.assertEqual((at_2["w"], at_2["h"]), (at_1["w"], at_1["h"]))
        self.assertEqual(at_2["screen"], [1920, 1200])

    def test_through_xwayland_with_gdk_backend_x11(self):
        report, client = self.run_probe(self.display, "xwayland", env={"GDK_BACKEND": "x11"})
        window = client.windows()[0]
        self.assertTrue(window.through_xwayland())
        self.assertEqual(window.net_wm_name(), "VASK ops")
        self.assertEqual(window.wm_class()[0], "app.vask.OpsDesktop")
        self.assertEqual((report["w"], report["dpr"]), (1440, 1))
        window.key("ctrl+q")
        self.assertEqual(client.wait_exit(), 0, client.stderr_text())


if __name__ == "__main__":
    harness.main()
