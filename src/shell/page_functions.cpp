/*
 * Keeps the current operation's name per thread; a scope sets it and its destructor restores the
 * previous one, so scopes nest.
 */
#include "shell/page_functions.h"

#include <string>

namespace kestrune::shell {
namespace {

thread_local std::string operation;

}  // namespace

std::string_view currentOperation() { return operation; }
OperationScope::OperationScope(std::string name) : previous_(std::move(operation)) { operation = std::move(name); }
OperationScope::~OperationScope() { operation = std::move(previous_); }

}  // namespace kestrune::shell
