#include "platform/process.h"

#include "common/error.h"
#include "text/utf16.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace kestrune::process {
namespace {

std::wstring wide(std::string_view text) {
  std::u16string u = utf16::fromUtf8(text);
  return std::wstring(u.begin(), u.end());
}

[[noreturn]] void cannotStart(const std::string& program, DWORD code) {
  throw Error(ErrorKind::internal, program + " を起動できません (error " + std::to_string(code) + ")");
}

// The list of handles a started program inherits (PROC_THREAD_ATTRIBUTE_HANDLE_LIST): it gets
// these and no other inheritable handle of this program, whatever another thread is starting.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) fail();
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      const DWORD code = GetLastError();
      DeleteProcThreadAttributeList(list_);
      fail(code);
    }
  }
  ~InheritedHandles() { DeleteProcThreadAttributeList(list_); }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST attributes() const { return list_; }

 private:
  [[noreturn]] static void fail(DWORD code = GetLastError()) {
    throw Error(ErrorKind::internal, "handle list: error " + std::to_string(code));
  }
  std::vector<HANDLE> handles_;  // must stay in place while the list is used
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Starts `program`; with `inherited`, it inherits exactly those handles, else none.
PROCESS_INFORMATION create(const std::string& program, const std::vector<std::string>& arguments,
                           STARTUPINFOEXW& startup, const InheritedHandles* inherited, const std::string& folder = {}) {
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::wstring line = wide(windowsCommandLine(all));
  const std::wstring directory = wide(folder);
  startup.StartupInfo.cb = inherited ? sizeof startup : sizeof startup.StartupInfo;
  startup.lpAttributeList = inherited ? inherited->attributes() : nullptr;
  const DWORD flags = inherited ? EXTENDED_STARTUPINFO_PRESENT : 0;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherited != nullptr, flags, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &info))
    cannotStart(program, GetLastError());
  return info;
}

// An inheritable copy of `handle` for a started program, which closes `handle`. The original is
// created not inheritable, so the copy exists only for the program it is made for.
HANDLE inheritableCopy(HANDLE handle) {
  HANDLE copy = nullptr;
  const HANDLE self = GetCurrentProcess();
  if (!DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE))
    return nullptr;
  return copy;
}

}  // namespace

struct Child::System {
  HANDLE process = nullptr;
  HANDLE out = nullptr, err = nullptr;
  bool ended = false;
  DWORD code = 0;
};

Child::Child(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
    : system_(new System) {
  // The program's ends of the pipes and its empty input are inheritable handles made for it alone,
  // and the only ones it inherits: a start on another thread at the same time hands on its own
  // list, never these, so no lock is needed around the start.
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr, input = nullptr;
  const auto closeAll = [&] {
    for (HANDLE h : {outRead, outWrite, errRead, errWrite, input})
      if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  };
  if (!CreatePipe(&outRead, &outWrite, nullptr, 0) || !CreatePipe(&errRead, &errWrite, nullptr, 0) ||
      !(outWrite = inheritableCopy(outWrite)) || !(errWrite = inheritableCopy(errWrite))) {
    const DWORD code = GetLastError();
    closeAll();
    throw Error(ErrorKind::internal, "pipe: error " + std::to_string(code));
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  input =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    closeAll();
    throw Error(ErrorKind::internal, "NUL: error " + std::to_string(code));
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = outWrite;
  startup.StartupInfo.hStdError = errWrite;
  PROCESS_INFORMATION info{};
  try {
    const InheritedHandles inherited({input, outWrite, errWrite});
    info = create(program, arguments, startup, &inherited, folder);
  } catch (...) {
    closeAll();
    throw;
  }
  for (HANDLE h : {outWrite, errWrite, input}) CloseHandle(h);
  CloseHandle(info.hThread);
  system_->process = info.hProcess;
  system_->out = outRead;
  system_->err = errRead;
}

Child::~Child() {
  kill();
  for (HANDLE h : {system_->out, system_->err, system_->process})
    if (h) CloseHandle(h);
}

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

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (!system_->ended && WaitForSingleObject(system_->process, 0) == WAIT_OBJECT_0) {
      GetExitCodeProcess(system_->process, &system_->code);
      system_->ended = true;
    }
    if (system_->ended) {
      readUntil([this] { return !system_->out && !system_->err; }, std::chrono::seconds(1));
      return static_cast<int>(system_->code);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (!readSome(std::min(left, std::chrono::milliseconds(20))))
      Sleep(static_cast<DWORD>(std::min<long long>(left.count(), 20)));
  }
}

void Child::kill() {
  if (system_->ended || !system_->process) return;
  TerminateProcess(system_->process, 137);
  WaitForSingleObject(system_->process, INFINITE);
  GetExitCodeProcess(system_->process, &system_->code);
  system_->ended = true;
}

long long Child::id() const { return system_->process ? static_cast<long long>(GetProcessId(system_->process)) : -1; }

std::optional<int> startDetached(const std::string& program, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds grace) {
  STARTUPINFOEXW startup{};
  PROCESS_INFORMATION info = create(program, arguments, startup, nullptr);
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
