// tscscan run as a user runs it, for every test that compares with the command line (GoogleTest's
// and Qt Test's alike): the binary the build made (TSCSCAN_PATH, defined by the test's
// CMakeLists) through the shell, its standard output, standard error and exit status caught
// whole. Standard library and POSIX only, so that either kind of test can include it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// text as one word of the shell, whatever it holds.
// Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on sums of temporary strings.
inline std::string ShellQuoted(const std::string& text) {
  std::string quoted(1, '\'');
  for (const char c : text) {
    if (c == '\'')
      quoted.append("'\\''");
    else
      quoted.push_back(c);
  }
  quoted.push_back('\'');
  return quoted;
}

// Runs tscscan with the argument text (already quoted for the shell), after environment's
// assignments ("LC_ALL=de_DE.UTF-8") and from folder when one is given. Its output goes to files
// of this process's own, removed once read: CTest runs the tests of one program in parallel
// processes.
inline TTscscanRun RunTscscan(const std::string& args, const std::string& environment = "",
                              const std::string& folder = "") {
  const std::string stem = (std::filesystem::temp_directory_path() /
                            ("tscscan_run_" + std::to_string(getpid())))
                               .string();
  const std::string outPath = stem + "_out.txt";
  const std::string errPath = stem + "_err.txt";
  std::string command;
  if (!folder.empty()) command.append("cd '").append(folder).append("' && ");
  command.append(environment).append(" '" TSCSCAN_PATH "' ").append(args);
  command.append(" >'").append(outPath).append("' 2>'").append(errPath).append("'");
  const int raw = std::system(command.c_str());
  TTscscanRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadWholeFile(outPath);
  run.err = ReadWholeFile(errPath);
  std::error_code ignored;
  std::filesystem::remove(outPath, ignored);
  std::filesystem::remove(errPath, ignored);
  return run;
}

// Runs tscscan with these arguments, each passed as it is, as RunTscscan does. A name of its own:
// a braced pair of literals would also make a std::string of RunTscscan's argument text.
inline TTscscanRun RunTscscanArguments(const std::vector<std::string>& arguments) {
  std::string args;
  for (const std::string& argument : arguments) {
    if (!args.empty()) args.push_back(' ');
    args.append(ShellQuoted(argument));
  }
  return RunTscscan(args);
}
