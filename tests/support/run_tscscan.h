// tscscan run as a user runs it, for the tests of the command line: the binary the build made
// (TSCSCAN_PATH, defined by the test's CMakeLists) through the shell, its standard output, standard
// error and exit status caught whole.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

struct TTscscanRun {
  std::string out;
  std::string err;
  int status = -1;  // -1 when the process did not exit by itself
};

// The bytes of the file at path; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Runs tscscan with the argument text (already quoted for the shell), after environment's
// assignments ("LC_ALL=de_DE.UTF-8") and from folder when one is given. Its output goes to files
// of this process's own: CTest runs the tests of one program in parallel processes.
inline TTscscanRun RunTscscan(const std::string& args, const std::string& environment = "",
                              const std::string& folder = "") {
  const std::string stem = ::testing::TempDir() + "tscscan_run_" + std::to_string(getpid());
  const std::string outPath = stem + "_out.txt";
  const std::string errPath = stem + "_err.txt";
  std::string command =
      environment + " '" TSCSCAN_PATH "' " + args + " >'" + outPath + "' 2>'" + errPath + "'";
  if (!folder.empty()) command = "cd '" + folder + "' && " + command;
  const int raw = std::system(command.c_str());
  TTscscanRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadWholeFile(outPath);
  run.err = ReadWholeFile(errPath);
  return run;
}
