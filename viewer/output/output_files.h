// Output files that appear whole or not at all. Everything is written
// into a private folder beside the target and renamed into place only
// when all of it is complete; a failure, an exception or a signal
// (SIGINT, SIGTERM, SIGHUP, SIGPIPE) leaves no file behind, and every file
// that was there before as it was. A target that is not a regular file (a
// device, a FIFO, /dev/stdout) is written into instead, from a private
// folder under $TMPDIR. The private folder is named after the process
// and locked while it lives, so that a later run into the same folder
// removes the folders of runs that were killed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxv::viewer {

class OutputFiles {
 public:
  // Files that will land in the folder of `target`; for "-", standard
  // output, and for targets written into, a folder under $TMPDIR holds
  // the one file until it is copied out. Throws Error when the folder is
  // missing or not writable, or the target is read-only.
  explicit OutputFiles(const std::string& target);
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // The path to write the file that will become `final_path`.
  std::string Add(const std::string& final_path);
  // The path of a file for the command's own use, such as a part of the
  // output; Commit removes it, and it goes as the others do on a failure.
  std::string AddScratch();

  // Moves every file into place, keeping the mode of each file it
  // replaces, or copies the one file into a target written into. On a
  // failure puts back every file already replaced, removes what was
  // written and throws Error.
  void Commit();

  // `message` with the private names in it replaced by the names of the
  // files they stand for, so that a failure names what the user asked for.
  std::string Explain(const std::string& message) const;

  // The final paths, in the order added.
  std::vector<std::string> Finals() const;

  // Installs the signal handlers that remove the private folder.
  static void InstallSignalCleanup();

 private:
  void Discard();
  void CopyOut();
  void MoveIntoPlace();

  std::string target_;
  std::string folder_;
  int lock_fd_ = -1;     // the private folder, locked while this lives
  int write_into_ = -1;  // the target written into, or -1
  bool own_write_into_ = false;
  struct Entry {
    std::string temp;
    std::string final_path;
  };
  std::vector<Entry> entries_;
  bool committed_ = false;
};

// How an output name is used: the one file of the output, or one of the
// files of a format that writes one file per page.
enum class OutputUse { kOneFile, kPageFile };

// Throws Error unless `path` can become an output file: its folder
// exists, it is not a directory, not read-only, not the file
// `input_device` and `input_inode` name, and, for a page file, a regular
// file or none.
void CheckOutputPath(const std::string& path, uint64_t input_device, uint64_t input_inode,
                     OutputUse use = OutputUse::kOneFile);

// Removes the private folders in `folder` whose runs have ended without
// removing them. Answers how many it removed.
int RemoveAbandonedFolders(const std::string& folder);

}  // namespace kxv::viewer
