#pragma once

#include <cstdint>

// Counts every heap allocation the process makes while armed, through malloc and its kin (the
// C++ operators new come down to them, and so do C libraries'). The executable that links it
// takes over malloc; sanitizer builds keep their own, and there the count is unavailable.
namespace test_support {

bool mallocCountAvailable();
void armMallocCount();
// Allocations since armMallocCount, which it disarms.
int64_t disarmMallocCount();

}  // namespace test_support
