// A sliding-window minimum for the encoders' dynamic programmes (not installed: it serves the
// codecs' own sources). An encoder offers, from each position, a cost that holds for every position
// up to the offer's `end`; offers join in the order they start to apply, and their ends never fall
// from one to the next. Then an offer that costs no less than a newer one can never be the cheapest
// again, and the queue keeps the rest in order of cost: the front is the cheapest offer that still
// reaches a position, found in constant time on average.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace genesis {

// Offer: any record with `cost` (ordered by <) and `end` (the last position it reaches).
// Capacity: a power of two above the most offers that can reach one position.
template <typename Offer, std::size_t Capacity>
class SlidingMinimum {
  static_assert((Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");

 public:
  void add(const Offer& offer) {
    while (size_ > 0 && !(back().cost < offer.cost)) --size_;
    offers_[(first_ + size_++) & MASK] = offer;
  }

  // The cheapest offer that reaches `position`, or nullptr; offers that end before it are dropped.
  const Offer* cheapest(std::int64_t position) {
    while (size_ > 0 && offers_[first_ & MASK].end < position) {
      ++first_;
      --size_;
    }
    return size_ > 0 ? &offers_[first_ & MASK] : nullptr;
  }

 private:
  static constexpr std::size_t MASK = Capacity - 1;
  Offer& back() { return offers_[(first_ + size_ - 1) & MASK]; }
  std::array<Offer, Capacity> offers_{};
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

}  // namespace genesis
