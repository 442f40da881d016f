#include "net/chat_address.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// One table row. A refused input expects an empty address as well as its error kind.
struct AddressCase {
    const char* typed;
    const char* address; // empty when refused
    ChatAddress::Error error;
};

// Found by gtest through argument-dependent lookup, so a failing row is named by its typed text
// rather than printed as raw struct bytes.
void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << '"' << c.typed << '"';
}

class ChatAddressTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ChatAddressTable, CleansWhatAPersonTypes)
{
    const AddressCase& c = GetParam();
    const ChatAddress result = cleanChatAddress(QString::fromUtf8(c.typed));
    EXPECT_EQ(result.error, c.error);
    // Refused rows also require an empty address, so an error never comes back with a partly
    // cleaned value.
    EXPECT_EQ(result.address.toStdString(), std::string(c.address));
}

using E = ChatAddress::Error;
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatAddressTable,
    ::testing::Values(AddressCase{"192.168.1.20", "http://192.168.1.20:7000", E::None},
                      AddressCase{"http://192.168.1.20", "http://192.168.1.20:7000", E::None},
                      AddressCase{"http://192.168.1.20:7000", "http://192.168.1.20:7000", E::None},
                      // A port that is given is kept, not followed by a second one.
                      AddressCase{"192.168.1.20:8000", "http://192.168.1.20:8000", E::None},
                      AddressCase{"HTTP://192.168.1.20", "http://192.168.1.20:7000", E::None},
                      AddressCase{"Http://192.168.1.20:7001", "http://192.168.1.20:7001", E::None},
                      AddressCase{"192.168.1.20 ", "http://192.168.1.20:7000", E::None},
                      AddressCase{" \t192.168.1.20:7000\n", "http://192.168.1.20:7000", E::None},
                      AddressCase{"http://192.168.1.20:7000/", "http://192.168.1.20:7000", E::None},
                      AddressCase{"192.168.1.20//", "http://192.168.1.20:7000", E::None},
                      // The client adds the chat route itself.
                      AddressCase{"http://192.168.1.20:7000/chat", "http://192.168.1.20:7000", E::None},
                      AddressCase{"my-laptop.local", "http://my-laptop.local:7000", E::None},
                      AddressCase{"[fe80::1]", "http://[fe80::1]:7000", E::None},
                      AddressCase{"[fe80::1]:7002", "http://[fe80::1]:7002", E::None}, AddressCase{"", "", E::Empty},
                      AddressCase{"   ", "", E::Empty}, AddressCase{"https://192.168.1.20:7000", "", E::Scheme},
                      AddressCase{"ws://192.168.1.20", "", E::Scheme}, AddressCase{"ftp://host", "", E::Scheme},
                      AddressCase{"http://", "", E::Invalid}, AddressCase{"192.168.1.20:", "", E::Invalid},
                      AddressCase{"192.168.1.20:70000", "", E::Invalid},
                      AddressCase{"192.168.1.20:abc", "", E::Invalid}, AddressCase{"192.168.1.20:0", "", E::Invalid},
                      AddressCase{"192.168.1.20:7000/index.html", "", E::Invalid},
                      AddressCase{"192.168 .1.20", "", E::Invalid}, AddressCase{"fe80::1", "", E::Invalid},
                      AddressCase{"user@host", "", E::Invalid}));

// With no port in the text, the second argument takes the place of the default 7000.
TEST(ChatAddress, AddsTheGivenChatPort)
{
    EXPECT_EQ(cleanChatAddress(QStringLiteral("10.0.0.2"), 9123).address, QStringLiteral("http://10.0.0.2:9123"));
}

} // namespace
