// The in-process compile helper: runs the whole program on a virtual set of
// files and returns what a user would see.
#pragma once

#include <map>
#include <string>
#include <vector>

struct CompileResult {
    int status = 0;           // exit status of the program
    std::string console;      // every message printed, in order
    // Files the compile created or changed, by path relative to the
    // compile's directory ("game/models/x.mdl", "makefile.tmp").
    std::map<std::string, std::string> writtenFiles;
    // The compile's directory (ends in '/'; already removed), for paths
    // that appear in messages and makefiles.
    std::string directory;
};

// Writes the files (relative path -> contents) into a fresh temporary
// directory, adds "game/gameinfo.txt" and "-game <dir>/game" unless a
// gameinfo.txt or -game/-kproject is given, runs the program there with the
// arguments (the last one is the script, relative to that directory) and
// removes the directory. ResetProcessState runs before and after.
CompileResult RunCompile(const std::map<std::string, std::string>& files, std::vector<std::string> args);

// A fresh temporary directory (for tests that use the libraries directly),
// removed by RemoveTempDirectory. Ends in '/'.
std::string MakeTempDirectory();
void RemoveTempDirectory(const std::string& dir);
// Writes a file below dir, creating its folders.
void WriteTestFile(const std::string& dir, const std::string& relativePath, const std::string& contents);
// The contents of a file of the project's examples/ folder ("content/example.qc"),
// or "" when it cannot be read.
std::string ReadExample(const std::string& relative);
