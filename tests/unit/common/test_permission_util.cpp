/*
 * Checks that a storage request asks the platform backend only for the denied and permanently
 * denied statuses among those tested, and that with no backend set both camera and storage
 * requests resolve to true. The fake backend records each request, switches its status and calls
 * back at once, so the returned future is already finished when checked. The table fixture clears
 * the backend after each row, so no fake outlives its case.
 */
#include "permission_util.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// A phone's answers: the status before and after asking, and how often it was asked.
class FakePhone final : public PermissionBackend {
public:
    // The status stays at before until request runs; only then does it become after.
    FakePhone(PermissionStatus before, PermissionStatus after)
        : current(before)
        , after(after)
    {
    }
    PermissionStatus status(Permission) override { return current; }
    // Records the permission, switches to the after status and calls done synchronously, which is
    // why the test can check isFinished straight after requestStorage.
    void request(Permission permission, std::function<void()> done) override
    {
        asked.push_back(permission);
        current = after;
        done();
    }

    PermissionStatus current;
    PermissionStatus after;
    std::vector<Permission> asked;
};

// One row: the phone's status before and after asking, whether exactly one request is expected,
// and the value the future must carry.
struct PermissionCase {
    PermissionStatus before;
    PermissionStatus after;
    bool requested;
    bool granted;
};

class PermissionTable : public ::testing::TestWithParam<PermissionCase> {
protected:
    // The backend is set through a static call, so it is cleared here to keep one row's fake from
    // being seen by the next case or test.
    void TearDown() override { PermissionUtil::setBackend(nullptr); }
};

TEST_P(PermissionTable, AsksOnlyWhenDenied)
{
    const PermissionCase& c = GetParam();
    auto phone = std::make_shared<FakePhone>(c.before, c.after);
    PermissionUtil::setBackend(phone);
    QFuture<bool> storage = PermissionUtil::requestStorage();
    ASSERT_TRUE(storage.isFinished());
    EXPECT_EQ(storage.result(), c.granted);
    // size() is unsigned, hence 1u and 0u.
    EXPECT_EQ(phone->asked.size(), c.requested ? 1u : 0u);
    if (c.requested)
        EXPECT_EQ(phone->asked.front(), Permission::storage);
}

using S = PermissionStatus;
// The restricted row has an after of granted yet expects no request and a false result: the fake
// is never asked, so its after status is never reached.
INSTANTIATE_TEST_SUITE_P(Cases, PermissionTable,
                         ::testing::Values(
                             // Already granted: not asked again.
                             PermissionCase{S::granted, S::granted, false, true},
                             PermissionCase{S::denied, S::granted, true, true},
                             PermissionCase{S::denied, S::denied, true, false},
                             // Asked all the same; the platform answers at once, still no.
                             PermissionCase{S::permanentlyDenied, S::permanentlyDenied, true, false},
                             PermissionCase{S::restricted, S::granted, false, false}));

TEST(PermissionUtil, DesktopSystemsNeverAsk)
{
    // No backend is set here, whatever ran before.
    PermissionUtil::setBackend(nullptr);
    EXPECT_TRUE(PermissionUtil::requestCamera().result());
    EXPECT_TRUE(PermissionUtil::requestStorage().result());
}

} // namespace
