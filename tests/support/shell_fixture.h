// A fixture for whole-program screens: a scripted terminal, every module's state fresh, and a DOS
// host whose drive C is a new temporary directory that is also the start-up directory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "support/screen_test.h"

namespace vexa::support {

class ShellTest : public ScreenTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file under the temporary root (path relative to it), creating directories.
  void WriteFile(std::string_view relativePath, std::string_view bytes) const;
  std::string ReadFile(std::string_view relativePath) const;
  // Makes a host with this drive map (C is the temporary root when map is empty).
  void MakeHost(std::string driveMap = "");

  std::string root;  // the temporary directory, drive C and the start-up directory
  std::unique_ptr<dos::ScopedHost> host;
};

}  // namespace vexa::support
