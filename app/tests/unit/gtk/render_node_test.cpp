#include <gtest/gtest.h>
#include <unistd.h>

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
