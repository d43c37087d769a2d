#include "ntg/engine/mailbox/session_factory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "ntg/engine/mailbox/hotmail_session.h"
#include "ntg/engine/mailbox/imap_session.h"
#include "ntg/engine/mailbox/pop3_session.h"
#include "ntg/engine/mailbox/qex_session.h"

namespace ntg {
namespace {

struct Kind {
    std::string code;
    std::optional<std::type_index> full;       // edition 2.4; none: no session
    std::optional<std::type_index> edition11;
};

TEST(SessionFactory, MapsProtocolCodesExactly) {
    const std::type_index pop3 = typeid(TPOP3Send), imap = typeid(TIMAP), qex = typeid(TQexSend),
                          hotmail = typeid(TMyHotmail);
    const std::vector<Kind> kinds{
        {"POP3", pop3, pop3},
        {"", pop3, pop3},
        {"IMAP", imap, imap},
        {"Qex", qex, qex},
        {"HOTM", hotmail, std::nullopt},
        {"pop3", std::nullopt, std::nullopt},
        {"Pop3", std::nullopt, std::nullopt},
        {"POP3 ", std::nullopt, std::nullopt},
        {" IMAP", std::nullopt, std::nullopt},
        {"imap", std::nullopt, std::nullopt},
        {"HOTMAIL", std::nullopt, std::nullopt},
        {"hotm", std::nullopt, std::nullopt},
        {"QEX", std::nullopt, std::nullopt},
        {"qex", std::nullopt, std::nullopt},
        {"POP", std::nullopt, std::nullopt},
        {std::string("POP3\0", 5), std::nullopt, std::nullopt},
    };
    for (const Kind& kind : kinds) {
        for (const auto& [edition, expected] : {std::pair{MailboxEdition::Full, kind.full},
                                                std::pair{MailboxEdition::Edition11, kind.edition11}}) {
            const auto session = CreateMailboxAdapter(kind.code, edition);
            ASSERT_EQ(session != nullptr, expected.has_value()) << '"' << kind.code << '"';
            if (session) {
                const MailboxSession& made = *session;
                EXPECT_EQ(std::type_index(typeid(made)), *expected) << '"' << kind.code << '"';
            }
        }
    }
}

TEST(SessionFactory, NewSessionsCarryTheDefaults) {
    for (const char* code : {"POP3", "IMAP", "Qex", "HOTM"}) {
        const auto session = CreateMailboxAdapter(code, MailboxEdition::Full);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->Host, "localhost");
        EXPECT_EQ(session->Port, "pop3");
        EXPECT_EQ(session->AuthType, MailboxAuth::Any);
        EXPECT_EQ(session->Timeout, 300000);
        EXPECT_EQ(session->StatCount, 0);
        EXPECT_TRUE(session->FullResult.empty());
    }
}

TEST(SessionFactory, TheEditionSwitchHoldsForTheProcess) {
    EXPECT_EQ(CurrentMailboxEdition(), MailboxEdition::Full);
    EXPECT_NE(CreateMailboxAdapter("HOTM"), nullptr);
    SetMailboxEdition(MailboxEdition::Edition11);
    EXPECT_EQ(CreateMailboxAdapter("HOTM"), nullptr);
    EXPECT_NE(CreateMailboxAdapter("IMAP"), nullptr);
    SetMailboxEdition(MailboxEdition::Full);
    EXPECT_NE(CreateMailboxAdapter("HOTM"), nullptr);
}

}  // namespace
}  // namespace ntg
