// Runs a program as a person's shell would, with its own environment additions, and collects
// its exit code, standard output and standard error.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "process.h"
#include "temp_folder.h"

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  long maxResidentKb = 0;  // the program's peak resident memory
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A variable given an empty value is removed from the program's environment. A program still
// running after two minutes is killed and reported with exit code -1.
inline ProgramRun RunProgram(const std::string& program, const std::map<std::string, std::string>& environment,
                             const std::filesystem::path& scratch) {
  const std::filesystem::path outPath = scratch / "stdout", errPath = scratch / "stderr";
  const pid_t child = fixture::StartProgram({program}, {"/dev/null", outPath, errPath}, environment);
  const fixture::ProgramEnd end = fixture::WaitForProgram(child, std::chrono::minutes(2));
  ProgramRun run;
  run.exitCode = end.status;
  run.maxResidentKb = end.maxResidentKb;
  run.out = ReadWholeFile(outPath);
  run.err = ReadWholeFile(errPath);
  return run;
}

using ScratchFolder = fixture::TempFolder;
