/*
 * Counts reserved bytes against a limit under one lock; a reservation's destructor gives them
 * back.
 */
#include "viewer/serve/draw_budget.h"

namespace kxv::viewer::serve {

DrawBudget::Reservation::~Reservation() {
  if (budget_ == nullptr) return;
  const std::lock_guard hold(budget_->lock_);
  budget_->used_ -= bytes_;
}

DrawBudget::Reservation DrawBudget::Take(uint64_t bytes) {
  const std::lock_guard hold(lock_);
  // used_ never exceeds limit_, so this cannot wrap, while used_ + bytes could.
  if (bytes > limit_ - used_) return {};
  used_ += bytes;
  return {this, bytes};
}

uint64_t DrawBudget::used() const {
  const std::lock_guard hold(lock_);
  return used_;
}

}  // namespace kxv::viewer::serve
