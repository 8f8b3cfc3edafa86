#pragma once

// Replaces the nothrow operator new of the test executable that links it, so that a test can
// make one of the model's allocations fail. Throwing new is left alone.
namespace nothrowNew {

// The allocation after the next `successes` nothrow allocations fails, once.
void failAfter(int successes);
void disarm();
// Nothrow allocations made so far by this process.
long count();

}  // namespace nothrowNew
