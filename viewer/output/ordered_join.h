// The parts of one output joined in their order on a thread of their own
// while the later parts are still drawn: a part is joined once it and
// every part before it are complete, and let go at once (its memory
// freed, its file removed), so that at the end only the last parts are
// left to join.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "bdt/include/kxv/part_join.h"
#include "viewer/output/join_output.h"

namespace kxv::viewer {

class OrderedJoin {
 public:
  // Joins `parts`, drawn with OutputOptions::part, into output.path.
  // `failed` makes the message for parts the format's assembler refuses.
  // Throws Error when the output cannot be made.
  OrderedJoin(const kxv::bdt::OutputOptions& output, std::vector<kxv::bdt::OutputTarget> parts,
              JoinFailure failed);
  // Stops joining; without a Finish that succeeded no output is left.
  ~OrderedJoin();
  OrderedJoin(const OrderedJoin&) = delete;
  OrderedJoin& operator=(const OrderedJoin&) = delete;

  // Part `k` is complete. From any thread.
  void Ready(std::size_t k);
  // Joining has failed: drawing more parts is of no use.
  bool failed() const;
  // Waits for every part to be joined and completes the output. Every
  // part must be Ready. Throws Error.
  void Finish();

 private:
  void Run();
  void Stop();

  std::unique_ptr<kxv::bdt::PartJoiner> joiner_;
  std::vector<kxv::bdt::OutputTarget> parts_;
  JoinFailure message_;
  bool assembled_ = false;  // the parts go through the format's assembler
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<char> ready_;
  bool over_ = false;  // no more parts will come
  bool failed_ = false;
  bool joined_ = false;
  std::string error_;
  std::thread thread_;
};

}  // namespace kxv::viewer
