// Starting programs on Windows.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>

namespace kestrune::process {
namespace {

// A started program inherits its own standard handles and no other inheritable handle of this
// program: the pipes of a start on another thread at the same time must not stay open in it.
TEST(Process, AStartedProgramInheritsItsStandardHandlesAndNoOther) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
  Child program("ping", {"-n", "4", "127.0.0.1"});  // runs for three seconds
  CloseHandle(write);
  // With this program's writing end closed, the pipe is broken at once, unless the started
  // program holds a copy.
  DWORD available = 0;
  const BOOL open = PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr);
  const DWORD error = GetLastError();
  EXPECT_FALSE(open);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(read);
  // Its own standard output does reach this program.
  EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0);
  EXPECT_NE(program.out().find("127.0.0.1"), std::string::npos) << program.out();
}

}  // namespace
}  // namespace kestrune::process
