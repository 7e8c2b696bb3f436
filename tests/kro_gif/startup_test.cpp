// What the installed kro-gif loads to convert a picture, as the dynamic loader reports it
// (LD_DEBUG=files): none of the image library's optional modules (HEIF, JPEG XL, PDF,
// slides, ImageMagick, each with libraries of its own) for the formats the library reads
// itself, and only ImageMagick's, which reads BMP, for a BMP.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/process.h"
#include "tests/kro_gif/picture_files.h"

namespace {

// The image library's modules that the run loaded, by file name, in the order loaded.
std::vector<std::string> ModulesLoaded(const std::string& picture) {
  const ProcessResult run = RunProcess({ProgramPath("kro-gif"), picture, "out.gif"}, {{"LD_DEBUG", "files"}}, "", 120);
  EXPECT_EQ(0, run.exitCode) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
  std::vector<std::string> modules;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("/vips-modules-");
    if (at == std::string::npos || line.find("file=") == std::string::npos) continue;
    const size_t name = line.find('/', at + 1) + 1;
    const std::string module = line.substr(name, line.find_first_of(" \t[", name) - name);
    if (modules.empty() || modules.back() != module) modules.push_back(module);
  }
  return modules;
}

TEST(KroGifStartup, LoadsNoModuleOfTheImageLibraryButTheOneABmpNeeds) {
  ScratchDir dir;
  const RgbPicture picture = CellGrid(64, 48, 2, 2);
  for (const char* suffix : {".png", ".jpg[Q=90]", ".gif", ".webp", ".tif"}) {
    const std::string name = std::string("in") + std::string(suffix).substr(0, 4);
    WriteFileBytes(name, EncodePicture(picture, suffix));
    EXPECT_EQ(std::vector<std::string>{}, ModulesLoaded(name)) << name;
  }
  WriteFileBytes("in.bmp", EncodePicture(picture, ".bmp"));
  EXPECT_EQ(std::vector<std::string>{"vips-magick.so"}, ModulesLoaded("in.bmp"));
}

}  // namespace
