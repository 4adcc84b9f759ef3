#pragma once
// Starting other programs: with their output read back (the tests start the program this way), or
// left to run on their own (a browser, the application that opens a written file).
// Programs and arguments are UTF-8 and reach the program unchanged: no shell reads them.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::process {

// A started program whose standard output and standard error are read through pipes. Its
// standard input is empty.
class Child {
 public:
  // `program` is a path, or a name looked up on PATH; it runs in `folder` (UTF-8; empty: this
  // program's current folder). Throws kestrune::Error (kind internal) when the program cannot be
  // started.
  Child(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder = {});
  // Ends the program when it still runs, and waits for it.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads output until `done()` holds, both outputs end, or `timeout` passes. Returns done().
  template <class Done>
  bool readUntil(Done done, std::chrono::milliseconds timeout);
  // Waits up to `timeout` for the program to end, reading its output meanwhile. Returns its exit
  // code (128 + signal when a signal ended it), or nullopt while it still runs.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Ends the program at once.
  void kill();
  // The system's number for the program (a process id), e.g. to send it a signal.
  long long id() const;

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  struct System;
  // Reads what arrives within `timeout`; false when both outputs have ended.
  bool readSome(std::chrono::milliseconds timeout);
  std::unique_ptr<System> system_;
  std::string out_, err_;
};

template <class Done>
bool Child::readUntil(Done done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !readSome(std::min(left, std::chrono::milliseconds(50)))) break;
  }
  return done();
}

// Runs a program to its end (at most `timeout`, then it is ended) and returns it, with its output.
struct Outcome {
  int exitCode = -1;  // -1: it did not end within the time
  std::string out, err;
};
Outcome run(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder = {},
            std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Starts a program that goes on alone: it inherits no open file or socket of this program (its
// standard output and error excepted), reads an empty standard input, and is not waited for (it
// is reaped in the background). Throws kestrune::Error (kind internal) when it cannot be started.
// When it ends within `grace`, returns its exit code (a launcher that reports failure this way
// can then be heard); otherwise returns nullopt and leaves it running.
std::optional<int> startDetached(const std::string& program, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds grace = std::chrono::milliseconds(0));

// The command line that hands `arguments` unchanged to a Windows program, which splits it by the
// C runtime's rules (spaces and tabs separate, quotes group, backslashes escape only quotes).
std::string windowsCommandLine(const std::vector<std::string>& arguments);

// Lets a write to a closed pipe or socket fail with an error instead of ending the program.
void ignoreBrokenPipes();

}  // namespace kestrune::process
