// Output files that appear whole or not at all. Everything is written
// into a private folder beside the target and renamed into place only
// when all of it is complete; a failure, an exception or a signal
// (SIGINT, SIGTERM, SIGHUP, SIGPIPE) leaves no file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxv::viewer {

class OutputFiles {
 public:
  // Files that will land in the folder of `target`; for "-", standard
  // output, a folder under $TMPDIR holds the one file until it is copied
  // out. Throws Error when the folder is missing or not writable.
  explicit OutputFiles(const std::string& target);
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // The path to write the file that will become `final_path`.
  std::string Add(const std::string& final_path);
  // The path of a file for the command's own use, such as a part of the
  // output; Commit removes it, and it goes as the others do on a failure.
  std::string AddScratch();

  // Moves every file into place, or to standard output for "-". On a
  // failure removes what was written, also files already moved, and
  // throws Error.
  void Commit();

  // The final paths, in the order added.
  std::vector<std::string> Finals() const;

  // Installs the signal handlers that remove the private folder.
  static void InstallSignalCleanup();

 private:
  void Discard();
  void CopyToStandardOutput();

  std::string target_;
  std::string folder_;
  struct Entry {
    std::string temp;
    std::string final_path;
  };
  std::vector<Entry> entries_;
  bool committed_ = false;
};

// Throws Error unless `path` can become an output file: its folder
// exists, and it is neither a directory nor the file `input_device` and
// `input_inode` name.
void CheckOutputPath(const std::string& path, uint64_t input_device, uint64_t input_inode);

}  // namespace kxv::viewer
