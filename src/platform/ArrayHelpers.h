// Bound queries on arrays that may have no storage (null or empty).
#pragma once

#include <cstdint>
#include <vector>

namespace vexor {

// Upper bound of the first dimension; -1 for null or empty.
template <class T>
std::int32_t ArrayUBound(const std::vector<T>* array) {
  return array == nullptr ? -1 : static_cast<std::int32_t>(array->size()) - 1;
}

// Dimension 0: the number of dimensions; 1: the upper bound. -1 for null or
// empty, or a dimension beyond the array's.
template <class T>
std::int32_t ArrayDimUBound(const std::vector<T>* array, int dimension) {
  if (array == nullptr || array->empty()) return -1;
  if (dimension == 0) return 1;
  if (dimension == 1) return static_cast<std::int32_t>(array->size()) - 1;
  return -1;
}

// A rectangular two-dimensional array as rows of equal length.
template <class T>
std::int32_t ArrayDimUBound(const std::vector<std::vector<T>>* array, int dimension) {
  if (array == nullptr || array->empty()) return -1;
  switch (dimension) {
    case 0: return 2;
    case 1: return static_cast<std::int32_t>(array->size()) - 1;
    case 2: return static_cast<std::int32_t>(array->front().size()) - 1;
    default: return -1;
  }
}

// What a reader of a one-dimensional array's elements needs to know of it.
struct SafeArrayHeader {
  std::uint16_t cDims = 0;
  std::uint16_t fFeatures = 0;
  std::uint32_t cbElements = 0;
  std::uint32_t cLocks = 0;
  const void* pvData = nullptr;
  std::uint32_t cElements = 0;
  std::int32_t lLbound = 0;
};

// All fields 0 for null or empty.
template <class T>
SafeArrayHeader GetSafeArrayHeader(const std::vector<T>* array) {
  if (array == nullptr || array->empty()) return {};
  SafeArrayHeader h;
  h.cDims = 1;
  h.cbElements = static_cast<std::uint32_t>(sizeof(T));
  h.pvData = array->data();
  h.cElements = static_cast<std::uint32_t>(array->size());
  return h;
}

}  // namespace vexor
