// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/glib/engine_environment.h"

namespace {

namespace fs = std::filesystem;

TEST(GpuRenderNode, OnlyARenderNodeCountsAsAGpu) {
  const fs::path dri = fs::temp_directory_path() / ("vask-dri-" + std::to_string(getpid()));
  fs::remove_all(dri);
  EXPECT_FALSE(vask::glib::gpu_render_node_available(dri.c_str())) << "no directory";
  fs::create_directories(dri);
  EXPECT_FALSE(vask::glib::gpu_render_node_available(dri.c_str())) << "empty directory";
  // A display controller without a render node (a plain framebuffer) renders nothing.
  std::ofstream(dri / "card0").put('\0');
  EXPECT_FALSE(vask::glib::gpu_render_node_available(dri.c_str()));
  std::ofstream(dri / "renderD128").put('\0');
  EXPECT_TRUE(vask::glib::gpu_render_node_available(dri.c_str()));
  fs::remove_all(dri);
}

}  // namespace

namespace {

// Where the engine paints on the CPU its DMA-buffer renderer and the toolkit's GL go off and no
// render device is named; elsewhere nothing is set, and a value the user set always stands.
TEST(EngineEnvironment, SwitchesSetOnlyForCpuPainting) {
  using vask::glib::kDmaBufRendererSwitch;
  using vask::glib::kRenderDeviceSwitch;
  using vask::glib::kToolkitGlSwitch;
  const fs::path dri = fs::temp_directory_path() / ("vask-dri-env-" + std::to_string(getpid()));
  fs::remove_all(dri);
  const fs::path gpu = dri / "gpu";
  fs::create_directories(gpu);
  std::ofstream(gpu / "renderD128").put('\0');

  auto set_or_unset = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  auto expect_value = [](const char* name, const char* expected, const char* label) {
    const char* actual = std::getenv(name);
    if (expected) {
      ASSERT_NE(actual, nullptr) << label << ": " << name;
      EXPECT_STREQ(actual, expected) << label << ": " << name;
    } else {
      EXPECT_EQ(actual, nullptr) << label << ": " << name;
    }
  };
  struct Case {
    const char* name;
    const fs::path* dri;
    const char* automation;  // VASK_OPS_AUTOMATION, or null for unset
    const char* preset;      // both switches' value before, or null for unset
    const char* renderer;    // the DMA-buffer switch after, or null for unset
    const char* device;      // the render-device switch after, or null for unset
    const char* toolkit;     // the toolkit's GL switch after, or null for unset
  } cases[] = {
      {"no GPU", &dri, nullptr, nullptr, "1", "/dev/null", "disable"},
      {"GPU", &gpu, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"no GPU under automation", &dri, "true", nullptr, nullptr, nullptr, nullptr},
      {"automation needs exactly true", &dri, "yes", nullptr, "1", "/dev/null", "disable"},
      {"user's values kept", &dri, nullptr, "0", "0", "0", "0"},
  };
  for (const Case& c : cases) {
    set_or_unset("VASK_OPS_AUTOMATION", c.automation);
    set_or_unset(vask::glib::kDmaBufRendererSwitch, c.preset);
    set_or_unset(vask::glib::kRenderDeviceSwitch, c.preset);
    set_or_unset(vask::glib::kToolkitGlSwitch, c.preset);
    vask::glib::prepare_engine_environment(vask::glib::cpu_painting_only(c.dri->c_str()));
    expect_value(vask::glib::kDmaBufRendererSwitch, c.renderer, c.name);
    expect_value(vask::glib::kRenderDeviceSwitch, c.device, c.name);
    expect_value(vask::glib::kToolkitGlSwitch, c.toolkit, c.name);
  }
  unsetenv(vask::glib::kDmaBufRendererSwitch);
  unsetenv(vask::glib::kRenderDeviceSwitch);
  unsetenv(vask::glib::kToolkitGlSwitch);
  unsetenv("VASK_OPS_AUTOMATION");
  fs::remove_all(dri);
}

}  // namespace
