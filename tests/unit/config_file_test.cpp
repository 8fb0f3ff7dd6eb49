// VEXA.CFG parsed from its bytes: line ends as the text-file layer reads them, the numbers it
// accepts, the first failing line and its code, and the settings a hand-made file cannot break.
#include "shell/config_file.h"

#include <gtest/gtest.h>

#include <string>

namespace vexa {
namespace {

// Hands whole file images to ParseConfigFile and checks both outcomes: good input must give ioCode
// 0 and the expected settings, bad input a code and the number of the line it stopped at. The
// bytes hold the lines in a fixed order: path, a line not compared here, read drive, auto-load
// letter, print device, colour set.
TEST(ConfigFile, LinesAndNumbersAsTheTextLayerReadsThem) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string path;
    char readDrive;
    char autoLoad;
    int device, colours;
    // Expected in upper case even for a path typed as "c:\a". A path without a drive, such as "\P"
    // or "P", must leave hasCatalogDrive false.
    char catalogDrive;  // 0: none
  };
  // Device 0 falls back to 2 and colour set 4 to 3; -2147483649 still reads as a number and takes
  // the default too. In the 255-character row the x is character 256, so 5 and its 254 blanks stay
  // a valid number.
  const Case cases[] = {
      {"last line without its end", "c:\\a\r\nN\r\nD\r\nY\r\n4\r\n1", "c:\\a", 'D', 'Y', 4, 1, 'C'},
      {"one CR dropped, a second kept", "X:\r\r\nN\nD\nS\n4\n1\n", "X:\r", 'D', 'S', 4, 1, 'X'},
      {"blanks, tabs and a plus around numbers", "\\P\nN\nD\nB\n \t+5 \n\t2\t\n", "\\P", 'D', 'B', 5, 2, 0},
      {"out of range takes defaults", "P\nN\n\n?\n0\n4\n", "P", '\0', 'N', 2, 3, 0},
      {"huge in-range-looking number", "P\nN\nD\nN\n-2147483649\n3\n", "P", 'D', 'N', 2, 3, 0},
      {"lines after the sixth ignored", "A:\nN\nD\nN\n1\n1\nnot a number\n", "A:", 'D', 'N', 1, 1, 'A'},
      {"a number judged by its first 255 characters", "P\nN\nD\nN\n5" + std::string(254, ' ') + "x\n1\n", "P",
       'D', 'N', 5, 1, 0},
      {"a path cut to 40, the CR beyond it", "C:" + std::string(50, 'p') + "\r\nN\nD\nN\n1\n1\n",
       "C:" + std::string(38, 'p'), 'D', 'N', 1, 1, 'C'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const shell::ConfigFileResult r = shell::ParseConfigFile(c.bytes);
    ASSERT_EQ(r.ioCode, 0) << "line " << r.failedLine;
    EXPECT_EQ(r.settings.config.CatalogPath, c.path);
    EXPECT_EQ(r.settings.config.ReadDrive, c.readDrive);
    EXPECT_EQ(r.settings.config.AutoLoad, c.autoLoad);
    EXPECT_EQ(r.settings.config.PrintDevice, c.device);
    EXPECT_EQ(r.settings.colourSetIndex, c.colours);
    EXPECT_EQ(r.settings.hasCatalogDrive, c.catalogDrive != 0);
    if (c.catalogDrive != 0) {
      EXPECT_EQ(r.settings.catalogDrive, c.catalogDrive);
    }
  }
}

TEST(ConfigFile, TheFirstLineThatFailsGivesItsCode) {
  const struct {
    const char* name;
    std::string bytes;
    int code, line;
  } cases[] = {
      {"empty file", "", 100, 1},
      {"a line end only", "\n", 100, 2},
      {"bad number before a missing line", "P\nN\nD\nN\nLPT1\n", 106, 5},
      {"plus then minus", "P\nN\nD\nN\n+-2\n3\n", 106, 5},
      {"blank number line", "P\nN\nD\nN\n2\n  \n", 106, 6},
      {"digits then text", "P\nN\nD\nN\n2\n3x\n", 106, 6},
      {"too large for the reader", "P\nN\nD\nN\n99999999999999999999\n3\n", 106, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const shell::ConfigFileResult r = shell::ParseConfigFile(c.bytes);
    EXPECT_EQ(r.ioCode, c.code);
    EXPECT_EQ(r.failedLine, c.line);
  }
}

}  // namespace
}  // namespace vexa
