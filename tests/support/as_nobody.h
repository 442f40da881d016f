#pragma once

#include "test_support.h"

#include <optional>

namespace tolvane::test {

// File permissions do not stop root, which reads every folder. A test that needs them to
// bite calls this first: as root it runs the current test again in a child process as
// the user nobody and gives that run's result (exit code 0 and one passed test when it
// passed); as any other user it gives nullopt and the test goes on in this process.
// The child cannot read what only root may read: its files go under /tmp.
std::optional<ProcessResult> rerunAsNobody();

// True when a child's output says that its one test ran and passed (not skipped).
bool passedOneTest(const ProcessResult& result);

} // namespace tolvane::test
