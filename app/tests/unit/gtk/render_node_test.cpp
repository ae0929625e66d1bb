#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/gtk/web_context.h"

namespace {

namespace fs = std::filesystem;

TEST(GpuRenderNode, OnlyARenderNodeCountsAsAGpu) {
  const fs::path dri = fs::temp_directory_path() / ("vask-dri-" + std::to_string(getpid()));
  fs::remove_all(dri);
  EXPECT_FALSE(vask::gtk::gpu_render_node_available(dri.c_str())) << "no directory";
  fs::create_directories(dri);
  EXPECT_FALSE(vask::gtk::gpu_render_node_available(dri.c_str())) << "empty directory";
  // A display controller without a render node (a plain framebuffer) renders nothing.
  std::ofstream(dri / "card0").put('\0');
  EXPECT_FALSE(vask::gtk::gpu_render_node_available(dri.c_str()));
  std::ofstream(dri / "renderD128").put('\0');
  EXPECT_TRUE(vask::gtk::gpu_render_node_available(dri.c_str()));
  fs::remove_all(dri);
}

}  // namespace

namespace {

// The engine's DMA-buffer renderer goes off only where the engine paints on the CPU, and a value
// the user set always stands.
TEST(EngineEnvironment, DmaBufferRendererOffOnlyForCpuPainting) {
  constexpr const char* kSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";
  const fs::path dri = fs::temp_directory_path() / ("vask-dri-env-" + std::to_string(getpid()));
  fs::remove_all(dri);
  fs::create_directories(dri);
  const fs::path gpu = dri / "gpu";
  fs::create_directories(gpu);
  std::ofstream(gpu / "renderD128").put('\0');

  struct Case {
    const char* name;
    const fs::path* dri;
    const char* automation;  // VASK_OPS_AUTOMATION, or null for unset
    const char* preset;      // the switch's value before, or null for unset
    const char* expected;    // its value after, or null for unset
  } cases[] = {
      {"no GPU", &dri, nullptr, nullptr, "1"},
      {"GPU", &gpu, nullptr, nullptr, nullptr},
      {"no GPU under automation", &dri, "true", nullptr, nullptr},
      {"automation needs exactly true", &dri, "yes", nullptr, "1"},
      {"user's value kept", &dri, nullptr, "0", "0"},
  };
  for (const Case& c : cases) {
    if (c.automation)
      setenv("VASK_OPS_AUTOMATION", c.automation, 1);
    else
      unsetenv("VASK_OPS_AUTOMATION");
    if (c.preset)
      setenv(kSwitch, c.preset, 1);
    else
      unsetenv(kSwitch);
    vask::gtk::prepare_engine_environment(c.dri->c_str());
    const char* after = std::getenv(kSwitch);
    if (c.expected) {
      ASSERT_NE(after, nullptr) << c.name;
      EXPECT_STREQ(after, c.expected) << c.name;
    } else {
      EXPECT_EQ(after, nullptr) << c.name;
    }
  }
  unsetenv(kSwitch);
  unsetenv("VASK_OPS_AUTOMATION");
  fs::remove_all(dri);
}

}  // namespace
