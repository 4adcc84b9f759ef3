#include "platform/open_file.h"

#include "common/error.h"
#include "platform/process.h"

namespace kestrune::shell {

namespace {

// xdg-open's exit codes for a failure.
std::string reason(int code) {
  switch (code) {
    case 2: return "ファイルがありません";
    case 3: return "開くためのプログラムが見つかりません";
    case 4: return "開くことができませんでした";
    default: return "原因は不明です";
  }
}

// How long the opener's own end is awaited.
constexpr std::chrono::milliseconds kOpenerGrace{3000};

}  // namespace

void openFile(const std::string& path) {
  std::optional<int> code;
  try {
    // The application may outlive this program: it gets none of its open files or sockets.
    // xdg-open usually hands the file on and ends at once; a failure it reports then is heard.
    code = process::startDetached("xdg-open", {path}, kOpenerGrace);
  } catch (const Error& e) {
    throw Error(ErrorKind::file, "ファイルを開けません (" + e.message() + "): " + path);
  }
  if (code && *code != 0)
    throw Error(ErrorKind::file, "ファイルを開けません (xdg-open の終了コード " + std::to_string(*code) + ": " +
                                     reason(*code) + "): " + path);
}

}  // namespace kestrune::shell
