/*
 * Joins the parts of an output, files or bytes in memory, into one output. The format's writer
 * says how: PDF parts go through the PDF functions, other joinable formats are copied end to end
 * in the order given, and the rest are refused with a message. JoinFiles and JoinParts take the
 * whole list at once; a PartJoiner takes parts one at a time through Open, Add and then Finish,
 * and keeps its output only if Finish succeeds. Failures travel as a false, a null or a status,
 * with the reason in `error`.
 */
#include "bdt/include/kxv/part_join.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "bdt/include/kxv/output_formats.h"
#include "bdt/output/output_file.h"
#include "bdt/output/pdf_parts.h"

namespace kxv::bdt {

namespace {

// Answers false so that a caller can report and fail in one expression. `err` is errno taken by
// value at the call, before building the message could change it.
bool CannotWrite(const std::string& path, int err, std::string* error) {
  *error = "cannot write '" + path + "': " + std::strerror(err) +
           "; check the free disk space and try again";
  return false;
}

bool CannotRead(const std::string& part, int err, std::string* error) {
  *error = "cannot read the part '" + part + "' of the output: " + std::strerror(err) +
           "; render it again";
  return false;
}

// Copies the descriptor `in` to `out` to its end.
bool Copy(int in, int out, const std::string& part, const std::string& output,
          std::vector<char>& buffer, std::string* error) {
  // `buffer` must not be empty: a read of zero bytes answers 0, which is taken for the end of the
  // part.
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    // A signal that interrupts the call before any byte moved is no failure; the same read is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CannotRead(part, errno, error);
    if (n == 0) return true;
    // A write may take fewer bytes than asked. If 1000 were read and 600 written, the next round
    // writes the 400 from offset 600.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return CannotWrite(output, errno, error);
      done += w;
    }
  }
}

// A part in memory, written out: a failure is told as the part's own
// write would have told it.
bool WriteAll(int out, const std::string& bytes, const std::string& output, std::string* error) {
  // Empty bytes write nothing and succeed; a short write goes on from `done`.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t w = ::write(out, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      *error = CannotWriteMessage(output, errno);
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool ConcatenateParts(const std::vector<OutputTarget>& parts, const std::string& output,
                      std::string* error) {
  // The output is emptied here, before any part is read, so it must not be one of the parts
  // itself.
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return CannotWrite(output, errno, error);
  std::vector<char> buffer;
  for (const OutputTarget& part : parts) {
    if (part.kind() == OutputTarget::Kind::kMemory) {
      if (!WriteAll(out, *part.bytes(), output, error)) {
        ::close(out);
        return false;
      }
      continue;
    }
    const int in = ::open(part.name().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      // The message is made before the output is closed, as close may change errno.
      CannotRead(part.name(), errno, error);
      ::close(out);
      return false;
    }
    // One mebibyte, allocated at the first file part and kept for the others; parts in memory
    // never need it.
    buffer.resize(1 << 20);
    const bool copied = Copy(in, out, part.name(), output, buffer, error);
    ::close(in);
    if (!copied) {
      ::close(out);
      return false;
    }
  }
  // Some file systems report a failed write only at close, so the join counts as done only after
  // it.
  if (::close(out) != 0) return CannotWrite(output, errno, error);
  return true;
}

std::vector<OutputTarget> Files(const std::vector<std::string>& paths) {
  std::vector<OutputTarget> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) files.push_back(OutputTarget::File(path));
  return files;
}

}  // namespace

bool ConcatenateFiles(const std::vector<std::string>& parts, const std::string& output,
                      std::string* error) {
  return ConcatenateParts(Files(parts), output, error);
}

JoinStatus JoinParts(const OutputOptions& output, const std::vector<std::string>& parts,
                     std::vector<PdfOutlineEntry> outline, std::string* error) {
  return JoinParts(output, Files(parts), std::move(outline), error);
}

JoinStatus JoinParts(const OutputOptions& output, const std::vector<OutputTarget>& parts,
                     std::vector<PdfOutlineEntry> outline, std::string* error) {
  // The outline reaches only the assembly of a whole PDF document; a PDF that is itself a part,
  // and formats joined by copying, go without it.
  switch (WriterOf(output.format).join) {
    case PartJoin::kPdfParts: {
      const bool done = output.part ? ConcatenatePdfParts(parts, output.path, error)
                                    : AssemblePdfParts(parts, output, error, std::move(outline));
      return done ? JoinStatus::kJoined : JoinStatus::kAssemblyFailed;
    }
    case PartJoin::kConcatenate:
      return ConcatenateParts(parts, output.path, error) ? JoinStatus::kJoined
                                                         : JoinStatus::kCopyFailed;
    case PartJoin::kNone:
      break;
  }
  *error = std::string(WriterOf(output.format).name) + " writes one file per page: it has no parts";
  return JoinStatus::kNoJoin;
}

namespace {

// Every failure leaves no output: the file is removed unless Finish
// completed it.
class PdfJoiner final : public PartJoiner {
 public:
  PdfJoiner(OutputOptions output, std::unique_ptr<PdfPageTarget> writer)
      : output_(std::move(output)), writer_(std::move(writer)) {}
  // After a successful Finish nothing is left to do. Otherwise the writer is ended first, its
  // message dropped because a destructor has no one to tell, and then the target is discarded.
  ~PdfJoiner() override {
    if (done_) return;
    std::string ignored;
    writer_->Finish(&ignored);
    OneTarget(output_).Discard();
  }
  bool Add(const OutputTarget& part, std::string* error) override {
    return AddPartPages(part, *writer_, error);
  }
  bool Finish(std::string* error) override {
    // `done_` follows the writer's answer, so a failed Finish still leads the destructor to
    // discard the output.
    done_ = writer_->Finish(error);
    return done_;
  }

 private:
  OutputOptions output_;
  std::unique_ptr<PdfPageTarget> writer_;
  bool done_ = false;
};

class BytesJoiner final : public PartJoiner {
 public:
  BytesJoiner(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  // The descriptor is still open here only when Finish was never called; the file goes whenever
  // Finish did not succeed.
  ~BytesJoiner() override {
    if (fd_ >= 0) ::close(fd_);
    if (!done_) ::unlink(path_.c_str());
  }
  bool Add(const OutputTarget& part, std::string* error) override {
    if (part.kind() == OutputTarget::Kind::kMemory) {
      return WriteAll(fd_, *part.bytes(), path_, error);
    }
    const int in = ::open(part.name().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return CannotRead(part.name(), errno, error);
    buffer_.resize(1 << 20);
    const bool copied = Copy(in, fd_, part.name(), path_, buffer_, error);
    ::close(in);
    return copied;
  }
  bool Finish(std::string* error) override {
    const int fd = fd_;
    // Given up before the close, whatever its result, so that the destructor cannot close the same
    // number again, which another open may have been given since.
    fd_ = -1;
    if (::close(fd) != 0) return CannotWrite(path_, errno, error);
    // Set only after a close without error: a failed one leaves the file to be removed by the
    // destructor.
    done_ = true;
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::vector<char> buffer_;
  bool done_ = false;
};

}  // namespace

// Opens the output at once, before any part is known; null, with the reason in `error`, when that
// fails or the format has no parts. For a PDF, `output.part` decides whether the result is again a
// part or a whole document.
std::unique_ptr<PartJoiner> PartJoiner::Open(const OutputOptions& output, std::string* error) {
  switch (WriterOf(output.format).join) {
    case PartJoin::kPdfParts: {
      std::unique_ptr<PdfPageTarget> writer =
          output.part ? OpenPdfPart(OutputTarget::File(output.path), error)
                      : OpenPdfWriter(output, error);
      if (!writer) return nullptr;
      return std::make_unique<PdfJoiner>(output, std::move(writer));
    }
    case PartJoin::kConcatenate: {
      const int fd = ::open(output.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) {
        CannotWrite(output.path, errno, error);
        return nullptr;
      }
      return std::make_unique<BytesJoiner>(output.path, fd);
    }
    case PartJoin::kNone:
      break;
  }
  *error = std::string(WriterOf(output.format).name) + " writes one file per page: it has no parts";
  return nullptr;
}

// Each part with pages gets an outline entry at its first page, counted from 0. Parts of 3, 0 and
// 2 pages give entries at 0 and 3: the empty one gets no entry, but its file is still joined.
JoinStatus JoinFiles(const OutputOptions& output, const std::vector<JoinedPart>& parts,
                     std::string* error) {
  std::vector<std::string> paths;
  std::vector<PdfOutlineEntry> outline;
  uint64_t first = 0;
  for (const JoinedPart& part : parts) {
    paths.push_back(part.path);
    if (part.pages > 0) outline.push_back({part.title, static_cast<uint32_t>(first)});
    first += part.pages;
  }
  // The files joined make a whole document, never a part.
  OutputOptions whole = output;
  whole.part = false;
  return JoinParts(whole, paths, std::move(outline), error);
}

}  // namespace kxv::bdt
