// What the complaint window shows for a message and the complaint message it sends.
#include "ntg/engine/complaints/complaint_commands.h"

#include <gtest/gtest.h>

namespace ntg {
namespace {

using Lines = std::vector<std::string>;

TEST(MessageRoute, SortedUniqueAndPublicOnly) {
    const std::string header = "Received: from x (62.1.2.3) by 10.0.0.1\r\n"
                               "Received: from y (127.0.0.1) by 172.16.4.4 and 172.31.9.9\r\n"
                               "Received: from z (192.168.0.7) by 8.8.4.4 for 62.1.2.3\r\n"
                               "Received: from w (193.0.0.1)\r\n";
    EXPECT_EQ(MessageRoute(header), (Lines{"193.0.0.1", "62.1.2.3", "8.8.4.4"}));
    EXPECT_TRUE(MessageRoute("Received: from lan (10.1.1.1) by 192.168.1.1 via 127.0.0.1, 172.20.0.1").empty());
}

TEST(UserAddresses, DistinctSortedWithoutCaseAndEachMailboxOnce) {
    const std::string message = "From: Zed <zed@spam.example>\r\n"
                                "Reply-To: Bob@Mail.example\r\n"
                                "To: alice@own.example, bob@mail.example\r\n"
                                "Cc: BOB@MAIL.EXAMPLE, zed@spam.example\r\n"
                                "\r\n"
                                "Write to a.b-c_d@sub.host.example or nobody@localhost.\r\n";
    // "Bob@Mail.example" comes first in the text, so its spelling is the one listed.
    EXPECT_EQ(UserAddresses(message),
              (Lines{"a.b-c_d@sub.host.example", "alice@own.example", "Bob@Mail.example", "zed@spam.example"}));
    EXPECT_TRUE(UserAddresses("no address at all, not even @ or x@y").empty());
}

TEST(ComplaintText, SubjectAndOriginalMessageTable) {
    const Lines recipients{"abuse@isp.example", "noc@isp.example"};
    const std::string message = "Subject: Cheap\r\nFrom: x@spam.example\r\n\r\nBuy.\r\n";
    struct Case {
        bool appendSubject;
        bool includeMessage;
        Lines expected;
    };
    const Lines head{"From: me@own.example", "To: abuse@isp.example, noc@isp.example"};
    const Lines body{"", "One of your users is sending SPAM.", "Take measures."};
    const Lines copy{"", "", "--- Below this line is a copy of the message.", "Subject: Cheap",
                     "From: x@spam.example", "", "Buy."};
    const auto join = [](std::initializer_list<Lines> parts) {
        Lines all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const Case cases[] = {
        {true, true, join({head, {"Subject: UCE Complaint(Cheap)"}, body, copy})},
        {false, true, join({head, {"Subject: UCE Complaint"}, body, copy})},
        {true, false, join({head, {"Subject: UCE Complaint(Cheap)"}, body})},
        {false, false, join({head, {"Subject: UCE Complaint"}, body})},
    };
    for (const auto& c : cases) {
        ComplaintPage page{"UCE Complaint", {"One of your users is sending SPAM.", "Take measures."}, c.appendSubject,
                           c.includeMessage};
        EXPECT_EQ(ComplaintText("me@own.example", recipients, page, "Cheap", message), c.expected)
            << c.appendSubject << c.includeMessage;
    }
}

TEST(ComplaintText, DecodedHeaderTextCannotAddHeaderLines) {
    ComplaintPage page{"UCE", {}, true, false};
    const Lines lines = ComplaintText("me@own.example", {"a@x.example\r\nBcc: b@x.example"}, page,
                                      "Hi\r\nBcc: victim@x.example", "");
    EXPECT_EQ(lines, (Lines{"From: me@own.example", "To: a@x.example  Bcc: b@x.example",
                            "Subject: UCE(Hi  Bcc: victim@x.example)", ""}));
}

}  // namespace
}  // namespace ntg
