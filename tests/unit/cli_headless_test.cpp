// The subcommands' console: questions answered from the table once each, the boxes it stopped
// at kept with only their new lines (error boxes marked), and a question nobody answers ends the
// process instead of waiting for ever.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/headless_console.h"
#include "console/errors.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "platform/console.h"

namespace vexa {
namespace {

class Headless : public ::testing::Test {
 protected:
  void SetUp() override { console::ResetFrameState(); }
  void TearDown() override { console::ResetFrameState(); }
};

TEST_F(Headless, AnswersEachQuestionOnceAndKeepsWhatItStoppedAt) {
  cli::HeadlessConsole headless({{"Update? (Y/N)", "Y"}, {"Name >", "disk 9\r"}});
  console::OpenMessageBox("Update");
  crt::WriteText("Disk is already cataloged. Update? (Y/N) ");
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(console::KeysOf("NYny"), key, extended);
  EXPECT_EQ(key, 'Y');
  crt::WriteChar(key);
  crt::EndLine();
  crt::WriteText("Name > ");
  std::string name;
  std::uint8_t last = 0;
  console::EditLine(name, 11, 8, 1, console::kEnterOnly, last);
  EXPECT_EQ(name, "disk 9");
  crt::EndLine();
  // No answer is left for this wait: it is a stop, with only the line the earlier waits did not show.
  crt::WriteText(" 2 comments had no entry left");
  console::WaitKey(console::kAnyKey, key, extended);
  console::OpenErrorBox();
  crt::WriteText("Drive Not Ready");
  crt::EndLine();
  console::PressAnyKey();
  EXPECT_TRUE(headless.Asked("Update? (Y/N)"));
  EXPECT_TRUE(headless.Asked("Name >"));
  ASSERT_EQ(headless.Stops().size(), 2u);
  EXPECT_EQ(headless.Stops()[0].lines, std::vector<std::string>{"2 comments had no entry left"});
  EXPECT_FALSE(headless.Stops()[0].error);
  EXPECT_EQ(cli::StopText(headless.Stops()[1]), "Drive Not Ready");
  EXPECT_TRUE(headless.Stops()[1].error);
  EXPECT_TRUE(headless.AnyError());
}

TEST_F(Headless, AQuestionNobodyAnswersEndsTheProcess) {
  const pid_t child = fork();
  if (child == 0) {
    cli::HeadlessConsole headless;
    console::OpenMessageBox("Question");
    crt::WriteText("Press Q to go on");
    std::uint8_t key = 0;
    std::uint8_t extended = 0;
    console::WaitKey(console::KeysOf("Q"), key, extended);  // Enter, the only key given, is not taken
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 70);
}

}  // namespace
}  // namespace vexa
