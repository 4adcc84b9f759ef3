#pragma once
// Opening a written file with the application the system associates with its extension.
#include <functional>
#include <string>

namespace kestrune::shell {

// Starts the associated application for `path` and returns without waiting for it. Linux: runs
// `xdg-open` with the path as its single argument (no shell), and waits a few seconds for it: an
// opener that ends with an error within that time is a failure; one still running is left to
// run and reaped in the background so that none is left as a zombie. Windows: the shell's "open"
// verb (ShellExecuteW), whose refusal (no associated application, no such file) is an error here.
// Throws kestrune::Error (kind file) when the application cannot be started or the opener
// reports a failure.
void openFile(const std::string& path);

// An opener of written files (App::setFileOpener; tests install a recording one).
using FileOpener = std::function<void(const std::string& path)>;

}  // namespace kestrune::shell
