#include "shell/page_functions.h"

#include <mutex>

namespace kestrune::shell {
namespace {

std::mutex& mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<PageFunctions>& installed() {
  static std::shared_ptr<PageFunctions> f;
  return f;
}

thread_local std::string operation;

}  // namespace

std::string_view currentOperation() { return operation; }
OperationScope::OperationScope(std::string name) : previous_(std::move(operation)) { operation = std::move(name); }
OperationScope::~OperationScope() { operation = std::move(previous_); }

void setPageFunctions(std::shared_ptr<PageFunctions> functions) {
  std::lock_guard l(mutex());
  installed() = std::move(functions);
}

std::shared_ptr<PageFunctions> pageFunctions() {
  std::lock_guard l(mutex());
  return installed();
}

}  // namespace kestrune::shell
