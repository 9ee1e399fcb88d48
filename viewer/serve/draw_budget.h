// The memory that the pictures being drawn may take together: a PNG's
// image is reserved before it is drawn and given back after, so that many
// large pictures at once are refused instead of taking the machine's
// memory.
#pragma once

#include <cstdint>
#include <mutex>

namespace kxv::viewer::serve {

class DrawBudget {
 public:
  explicit DrawBudget(uint64_t bytes) : limit_(bytes) {}

  // Bytes held while it lives; empty when they did not fit.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
      other.budget_ = nullptr;
    }
    Reservation& operator=(Reservation&&) = delete;
    ~Reservation();
    explicit operator bool() const { return budget_ != nullptr; }

   private:
    friend class DrawBudget;
    Reservation(DrawBudget* budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    DrawBudget* budget_ = nullptr;
    uint64_t bytes_ = 0;
  };

  Reservation Take(uint64_t bytes);
  uint64_t limit() const { return limit_; }
  uint64_t used() const;

 private:
  const uint64_t limit_;
  mutable std::mutex lock_;
  uint64_t used_ = 0;
};

}  // namespace kxv::viewer::serve
