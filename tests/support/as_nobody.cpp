/*
 * Reruns the current GoogleTest test under uid and gid 65534 when the process is root, and judges
 * whether that child run passed.
 */
#include "as_nobody.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tolvane::test {

std::optional<ProcessResult> rerunAsNobody()
{
    // Only root is rerun. Other users return nullopt and continue the test in this process.
    if (geteuid() != 0)
        return std::nullopt;
    ProcessResult failed;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        // Returned with exitCode still -1, so passedOneTest rejects it and the caller can print
        // err.
        failed.err = "setpriv is missing: cannot drop root for a permission test";
        return failed;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
    // The filter selects just this test, suite.name. The child gets two minutes.
    return runProcess(setpriv,
                      {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=") + filter},
                      120000);
}

bool passedOneTest(const ProcessResult& result)
{
    // A skipped test also exits 0, so the summary line and the absence of "SKIPPED" are both
    // required.
    return result.exitCode == 0 && result.out.contains("[  PASSED  ] 1 test.") && !result.out.contains("SKIPPED");
}

} // namespace tolvane::test
