/*
 * Starts programs through CreateProcessW and follows them by handle. Constructing a Child makes
 * two pipes and starts the program with their writing ends as its output and error. readSome then
 * moves bytes from the pipes into out_ and err_, while wait and kill record the exit code in the
 * shared System state, where `ended` says that the code has been read. startDetached shares only
 * create() with that path and keeps no handle once it returns.
 */
#include "common/process.h"

#include "common/error.h"
#include "common/utf16.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrune::process {
namespace {

// wchar_t has 16 bits on Windows, so the UTF-16 units are copied one to one, surrogate pairs
// included.
std::wstring wide(std::string_view text) {
  std::u16string u = utf16::fromUtf8(text);
  return std::wstring(u.begin(), u.end());
}

// Handles are made inheritable only while one program is being started, so that no other start
// running at the same time hands them on.
std::mutex& startMutex() {
  static std::mutex m;
  return m;
}

// The error code is a parameter so that GetLastError is read before the string work here can
// change it.
[[noreturn]] void cannotStart(const std::string& program, DWORD code) {
  throw Error(ErrorKind::os, program + " を起動できません (error " + std::to_string(code) + ")");
}

// The caller owns both handles in the result, the process and its first thread, and must close
// them.
PROCESS_INFORMATION create(const std::string& program, const std::vector<std::string>& arguments, STARTUPINFOW& startup,
                           bool inherit, const std::string& folder = {}) {
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // CreateProcessW may write into the command line it is given, so `line` is a modifiable buffer.
  // With no application name passed, the system finds the program from the first word of this
  // line.
  std::wstring line = wide(windowsCommandLine(all));
  const std::wstring directory = wide(folder);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &info))
    cannotStart(program, GetLastError());
  return info;
}

}  // namespace

struct Child::System {
  // Null until the program has started; kill() and id() test for that.
  HANDLE process = nullptr;
  HANDLE out = nullptr, err = nullptr;
  bool ended = false;
  // Holds the exit code only once `ended` is true.
  DWORD code = 0;
};

Child::Child(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
    : system_(new System) {
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, nullptr, 0) || !CreatePipe(&errRead, &errWrite, nullptr, 0))
    throw Error(ErrorKind::os, "pipe: error " + std::to_string(GetLastError()));
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION info{};
  // The error is held back instead of leaving at once, so that the handles below are closed
  // whether or not the start succeeded.
  std::optional<Error> failure;
  {
    std::lock_guard l(startMutex());
    SetHandleInformation(outWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(errWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    try {
      info = create(program, arguments, startup, true, folder);
    } catch (const Error& e) {
      failure = e;
    }
  }
  // The parent must give up its copies of the writing ends: while one is open the pipe never
  // counts as closed, and readSome would never see the end of the output. CreateFileW reports
  // failure as INVALID_HANDLE_VALUE, not null, hence the double test.
  for (HANDLE h : {outWrite, errWrite, input})
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (failure) {
    // No destructor runs for a Child whose constructor throws, so the reading ends are closed by
    // hand.
    CloseHandle(outRead);
    CloseHandle(errRead);
    throw *failure;
  }
  CloseHandle(info.hThread);
  system_->process = info.hProcess;
  system_->out = outRead;
  system_->err = errRead;
}

// A program that is still running is ended with its Child. kill() needs the process handle, so the
// handles are closed after it.
Child::~Child() {
  kill();
  for (HANDLE h : {system_->out, system_->err, system_->process})
    if (h) CloseHandle(h);
}

// Returns true when bytes arrived or the time ran out, and false once both pipes are closed. A
// pass that reads bytes leaves that pipe's handle open, so false never comes together with new
// output. With a timeout of zero, one pass is still made.
bool Child::readSome(std::chrono::milliseconds timeout) {
  // Anonymous pipes have no waiting with a time limit: look at them in short steps.
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    bool got = false;
    for (auto [handle, text] : {std::pair{&system_->out, &out_}, std::pair{&system_->err, &err_}}) {
      if (!*handle) continue;
      DWORD available = 0;
      if (!PeekNamedPipe(*handle, nullptr, 0, nullptr, &available, nullptr)) {
        CloseHandle(*handle);  // the writing end is closed
        *handle = nullptr;
        continue;
      }
      if (available == 0) continue;
      char buf[4096];
      DWORD n = 0;
      // Asking for no more than is available keeps ReadFile from blocking. With 10000 bytes
      // waiting, 4096 are taken now and the rest stays for a later pass.
      if (ReadFile(*handle, buf, std::min<DWORD>(available, sizeof buf), &n, nullptr) && n > 0) {
        text->append(buf, n);
        got = true;
      }
    }
    if (!system_->out && !system_->err) return false;
    if (got || std::chrono::steady_clock::now() >= end) return true;
    Sleep(5);
  }
}

// Keeps reading the pipes while it waits, since a program that fills a pipe nobody empties would
// stall and never end.
std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (!system_->ended && WaitForSingleObject(system_->process, 0) == WAIT_OBJECT_0) {
      GetExitCodeProcess(system_->process, &system_->code);
      system_->ended = true;
    }
    if (system_->ended) {
      // The last output may still be in the pipes. The time is limited because a program started
      // by the child can hold the writing ends open after the child has ended.
      readUntil([this] { return !system_->out && !system_->err; }, std::chrono::seconds(1));
      // Codes above 0x7FFFFFFF come out negative: 0xC0000005 becomes -1073741819.
      return static_cast<int>(system_->code);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // With both pipes closed readSome returns at once, so the sleep keeps this loop from spinning.
    if (!readSome(std::min(left, std::chrono::milliseconds(20))))
      Sleep(static_cast<DWORD>(std::min<long long>(left.count(), 20)));
  }
}

void Child::kill() {
  if (system_->ended || !system_->process) return;
  TerminateProcess(system_->process, 137);
  // TerminateProcess only begins the ending, so the code is read after the wait. A program that
  // ended by itself just before keeps its own code.
  WaitForSingleObject(system_->process, INFINITE);
  GetExitCodeProcess(system_->process, &system_->code);
  system_->ended = true;
}

long long Child::id() const { return system_->process ? static_cast<long long>(GetProcessId(system_->process)) : -1; }

// Returns the exit code when the program ends within `grace`, and nullopt when it is still running
// then. Closing the handles does not end it.
std::optional<int> startDetached(const std::string& program, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds grace) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = create(program, arguments, startup, false);
  CloseHandle(info.hThread);
  std::optional<int> code;
  if (WaitForSingleObject(info.hProcess, static_cast<DWORD>(grace.count())) == WAIT_OBJECT_0) {
    DWORD c = 0;
    GetExitCodeProcess(info.hProcess, &c);
    code = static_cast<int>(c);
  }
  CloseHandle(info.hProcess);
  return code;
}

void ignoreBrokenPipes() {}  // a write to a closed pipe or socket fails with an error code here

}  // namespace kestrune::process
