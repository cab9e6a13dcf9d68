#include "install/launch.h"

#include "support/install_sandbox.h"

namespace {

using namespace support;
using nelvo::install::launch_program;

class Launch : public Sandbox {};

TEST_F(Launch, StartsTheProgramInTheInstallFolderWithoutWaiting) {
  // The program reports where it runs, then waits (bounded) for the test to let it finish.
  write_script(install() / "nelvo.exe",
               "pwd > started.tmp && mv started.tmp started\n"
               "i=0; while [ ! -e go ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done\n"
               "touch finished");
  ASSERT_TRUE(launch_program(install() / "nelvo.exe", install()));
  EXPECT_EQ(wait_for_file(install() / "started"), install().string() + "\n");
  EXPECT_FALSE(fs::exists(install() / "finished"));  // returned while the program still runs
  write_file(install() / "go", "");
  wait_for_file(install() / "finished");
  EXPECT_TRUE(fs::exists(install() / "finished"));
}

TEST_F(Launch, FailuresGiveTheSystemsText) {
  write_script(install() / "not-executable", "exit 0", 0644);
  fs::create_directories(install() / "folder.exe");
  struct Case {
    fs::path program, folder;
    const char* error;
  };
  for (const Case& c : {
           Case{install() / "nelvo.exe", install(),
                "launch: No such file or directory (os error 2)"},
           Case{install() / "not-executable", install(), "launch: Permission denied (os error 13)"},
           Case{install() / "folder.exe", install(), "launch: Permission denied (os error 13)"},
           Case{install() / "not-executable", root_ / "absent",
                "launch: No such file or directory (os error 2)"},
       }) {
    EXPECT_EQ(launch_program(c.program, c.folder).error(), c.error) << c.program;
  }
}

}  // namespace
