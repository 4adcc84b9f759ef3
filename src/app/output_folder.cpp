/*
 * Decides which folder written files go to and makes that folder when needed. Choosing only yields
 * a path: the command-line option wins, then the setting, then a default found by probing the
 * program's folder. Making it is separate, in a strict form that throws with a reason and a quiet
 * form that ignores failure; both create one level at most.
 */
#include "app/output_folder.h"

#include "app/settings.h"
#include "common/error.h"
#include "platform/paths.h"
#include "platform/user_folders.h"

#include <random>

namespace kestrune::shell {
namespace fs = std::filesystem;

bool folderIsWritable(const fs::path& dir) {
  std::random_device source;
  const fs::path probe = dir / paths::fromUtf8(".kestrune-write-test-" + std::to_string(source()));
  try {
    // The probe is a real file, since only creating one shows that writing works. Failing to
    // remove it does not change the answer.
    if (!paths::createNewFile(probe, {})) return true;  // a name taken: the folder holds files
  } catch (const Error&) {
    return false;
  }
  std::error_code ec;
  fs::remove(probe, ec);
  return true;
}

bool isBuildTree(const fs::path& dir) {
  std::error_code ec;
  return fs::exists(dir / "CMakeCache.txt", ec);
}

std::string defaultOutputFolder(const std::string& programDir) {
  const fs::path program = paths::fromUtf8(programDir);
  // The build-tree test comes first, so no probe file is written into a build tree.
  if (!isBuildTree(program) && folderIsWritable(program)) return programDir;
  const fs::path documents = userDocumentsFolder();
  // Without a documents folder the program's folder is returned even though it may have failed the
  // probe; the error then comes when writing.
  if (documents.empty()) return programDir;
  return paths::toUtf8(documents / "Kestrune");
}

std::string chooseOutputFolder(const std::optional<std::string>& dirOption, const Settings& settings,
                               const std::string& programDir) {
  if (dirOption) return *dirOption;
  if (settings.outputFolder) return *settings.outputFolder;
  return defaultOutputFolder(programDir);
}

void prepareOutputFolder(const std::string& dir, const std::string& what) {
  const fs::path path = paths::fromUtf8(dir);
  std::error_code ec;
  if (fs::is_directory(path, ec)) return;
  if (fs::exists(path, ec)) throw Error(ErrorKind::file, what + " " + dir + " はフォルダーではありません");
  // Made absolute first, because a bare name such as "out" has an empty parent path.
  const fs::path parent = fs::absolute(path, ec).parent_path();
  if (ec || !fs::is_directory(parent, ec))
    throw Error(ErrorKind::file,
                what + " " + dir + " を作れません: その親のフォルダー " + paths::toUtf8(parent) + " がありません");
  // create_directory returns false when the folder already exists, so the second test accepts one
  // that another process made in between.
  if (!fs::create_directory(path, ec) && !fs::is_directory(path))
    throw Error(ErrorKind::file, what + " " + dir + " を作れません: " + ec.message());
}

void createMissingFolder(const std::string& dir) {
  const fs::path path = paths::fromUtf8(dir);
  std::error_code ec;
  // A missing path leaves ec clear, so a set ec means the state is unknown and nothing is created.
  if (fs::exists(path, ec) || ec || !fs::is_directory(path.parent_path(), ec)) return;
  fs::create_directory(path, ec);
}

std::string unwritableFolderHint(const std::string& dir) {
  return "出力先フォルダー " + dir +
         " には書き込めません。ページの「設定」の「出力先フォルダー」(コマンドラインでは --dir) "
         "で、書き込めるフォルダーを"
         "指定してください。";
}

}  // namespace kestrune::shell
