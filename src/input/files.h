// The scan of the WDC folder and the loading of text files.
#pragma once

#include <string>
#include <vector>

namespace tovira {

// The entries of `dir` whose names have more than 4 characters and end in
// "wdc" or "WDC", in directory order. Ends the run with
// "Error opening WDC folder" when the folder cannot be opened.
std::vector<std::string> read_dir(const std::string& dir);

// Reads the whole of `path` into `bytes`. False when the file cannot be
// opened or read to its end (a folder, for instance), or when `regular_only`
// and it is not a regular file (a FIFO, a device).
bool load_file(const char* path, std::string& bytes, bool regular_only = false);

// Cuts `bytes` at every "\n" (kept "\r" stay part of their line). The text
// after the last "\n" is one more line, empty when the text ends with "\n".
std::vector<std::string> split_lines(const std::string& bytes);

// The lines of a WDC file, as split_lines gives them. Ends the run with
// "Error opening WDC hourly mean file for one year" when it cannot be opened
// or read as a regular file.
std::vector<std::string> read(const char* path);

}  // namespace tovira
