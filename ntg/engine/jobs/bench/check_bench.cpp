// Messages per second of a whole check: a Dovecot mailbox of 500 messages
// over loopback, every header fetched, decoded and judged against 200 header
// rules that do not hit (so every rule is tried), rows posted. POP3 and IMAP.
//
// Dovecot listens on ports 110 and 143, so the program runs in a private
// network namespace: sudo tests/peers/netns-run <build>/bin/check_bench
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "tests/peers/peers.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ntg;
using namespace ntg::jobtest;

constexpr int kMessages = 500;
constexpr int kRules = 200;

std::string RealisticMessage(int n) {
    const std::string id = std::to_string(n);
    std::string header =
        "Return-Path: <news" + id + "@shop.example.com>\r\n"
        "Received: from mx2.example.org (mx2.example.org [192.0.2.17])\r\n"
        "\tby mail.example.net (Postfix) with ESMTPS id 4F1A2B3C" + id + "\r\n"
        "\tfor <alice@example.org>; Tue, 1 Jul 2003 10:52:37 +0200 (CEST)\r\n"
        "Received: from shop.example.com (unknown [198.51.100.4])\r\n"
        "\tby mx2.example.org (Postfix) with ESMTP id 0A1B2C3D\r\n"
        "\tfor <alice@example.org>; Tue, 1 Jul 2003 10:52:35 +0200 (CEST)\r\n"
        "From: =?utf-8?B?0JzQsNCz0LDQt9C40L0g0KjQvtC/?= <news" + id + "@shop.example.com>\r\n"
        "To: Alice Example <alice@example.org>\r\n"
        "Subject: =?utf-8?Q?=D0=9D=D0=BE=D0=B2=D1=8B=D0=B5_=D1=82=D0=BE=D0=B2=D0=B0=D1=80=D1=8B?= " + id + "\r\n"
        "Date: Tue, 1 Jul 2003 10:52:30 +0200\r\n"
        "Message-ID: <20030701085230." + id + "@shop.example.com>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "X-Mailer: Shop Mailer 4.2\r\n"
        "\r\n";
    std::string body;
    for (int line = 0; line < 40; ++line) body += "Body line " + std::to_string(line) + " of message " + id + ".\r\n";
    return header + body;
}

// One Dovecot for the whole run; the check never deletes, so every run sees the same mailbox.
peers::Dovecot& Server() {
    static peers::Dovecot dovecot = [] {
        std::vector<std::string> messages;
        for (int n = 1; n <= kMessages; ++n) messages.push_back(RealisticMessage(n));
        return peers::Dovecot({.users = {{"alice", "alice pw", messages}}});
    }();
    return dovecot;
}

void Check(benchmark::State& state, const std::string& protocol) {
    Server();
    JobRig rig;
    rig.AddIdentity("anna");
    rig.AddAccount({.proto = protocol, .login = "alice", .password = "alice pw"});
    // Rules on From, To and Subject; only the very last one hits, and only the last message, so
    // every other message is tried against all of them.
    for (int category = 0; category < kRules / 10; ++category) {
        const int id = rig.AddCategory("Category " + std::to_string(category), 1);
        for (int rule = 0; rule < 10; ++rule) {
            const bool last = category == kRules / 10 - 1 && rule == 9;
            rig.AddRule(id, "1,2,3", 1,
                        last ? "news" + std::to_string(kMessages) + "@"
                             : "nohit" + std::to_string(category) + "x" + std::to_string(rule));
        }
    }
    for (auto _ : state) {
        if (rig.jobs->ReceiveIdentityMail() != JobResult::Completed || rig.dm->cdsInBox.Count() != kMessages - 1 ||
            rig.dm->cdsDelBox.Count() != 1) {
            state.SkipWithError("the check did not read the whole mailbox");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_CheckPop3(benchmark::State& state) { Check(state, "POP3"); }
void BM_CheckImap(benchmark::State& state) { Check(state, "IMAP"); }

// The check waits for the server most of the time: messages per second of wall-clock time.
BENCHMARK(BM_CheckPop3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CheckImap)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
