// Two realistic raw headers of about 1 KB as a server sends them (Received chains,
// folded lines, encoded words), shared by the filter benchmarks of the client
// and the collector.
#pragma once

#include <string>
#include <vector>

namespace filterbench {

// Supplies the header texts as one list shared by every source that includes it. Each entry is
// built from adjacent string literals, so the comma after an entry's last line is what separates
// two headers; each line ends in CRLF and a folded line goes on with a tab or space. The first
// entry carries encoded words in From and Subject, the second is plain ASCII with a reply chain.
// The filter benchmark stops with an error if one of its rules hits, so new text must avoid its
// rule words, keep "example" in From and keep Subject from being all capitals.
inline const std::vector<std::string> kRawHeaders = {
    "Return-Path: <news@shop.example.com>\r\n"
    "Received: from mx2.example.org (mx2.example.org [192.0.2.17])\r\n"
    "\tby mail.example.net (Postfix) with ESMTPS id 4F1A2B3C4D\r\n"
    "\tfor <bob@example.net>; Tue, 1 Jul 2003 10:52:37 +0200 (CEST)\r\n"
    "Received: from shop.example.com (unknown [198.51.100.4])\r\n"
    "\tby mx2.example.org (Postfix) with ESMTP id 0A1B2C3D\r\n"
    "\tfor <bob@example.net>; Tue, 1 Jul 2003 10:52:35 +0200 (CEST)\r\n"
    "From: =?utf-8?B?0JzQsNCz0LDQt9C40L0g0KjQvtC/?= <news@shop.example.com>\r\n"
    "To: Bob Example <bob@example.net>\r\n"
    "Cc: Carol <carol@example.net>, Dave <dave@example.net>\r\n"
    "Subject: =?utf-8?Q?=D0=9D=D0=BE=D0=B2=D1=8B=D0=B5_=D1=82=D0=BE=D0=B2=D0=B0=D1=80=D1=8B?=\r\n"
    " =?utf-8?Q?_=D0=B8_=D1=81=D0=B5=D0=B7=D0=BE=D0=BD=D0=BD=D1=8B=D0=B5_=D1=86=D0=B5=D0=BD=D1=8B?=\r\n"
    "Date: Tue, 1 Jul 2003 10:52:30 +0200\r\n"
    "Message-ID: <20030701085230.12345@shop.example.com>\r\n"
    "Reply-To: Shop Support <support@shop.example.com>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative;\r\n"
    "\tboundary=\"----=_Part_12345_67890.1057049550000\"\r\n"
    "List-Unsubscribe: <mailto:unsubscribe@shop.example.com?subject=unsubscribe>,\r\n"
    "\t<https://shop.example.com/unsubscribe?id=0123456789abcdef>\r\n"
    "X-Mailer: Shop Mailer 4.2\r\n",

    "Return-Path: <alice@example.org>\r\n"
    "Received: from [203.0.113.9] (helo=laptop)\r\n"
    "\tby smtp.example.org with esmtpsa (TLS1.2) id 1aBcDe-0001Xy-2F\r\n"
    "\tfor bob@example.net; Wed, 2 Jul 2003 08:01:12 +0000\r\n"
    "Received: by laptop (Postfix, from userid 1000) id 77AA11; Wed, 2 Jul 2003 08:01:11 +0000\r\n"
    "From: Alice Liddell <alice@example.org>\r\n"
    "To: bob@example.net, team-list@lists.example.org\r\n"
    "Subject: Re: minutes of Tuesday's meeting and the plan for the next\r\n"
    " release (draft 3)\r\n"
    "Date: Wed, 2 Jul 2003 10:01:10 +0200\r\n"
    "Message-ID: <3F0293A6.5030807@example.org>\r\n"
    "In-Reply-To: <3F01B2C4.1000003@example.net>\r\n"
    "References: <3F01A1B2.2000001@example.org> <3F01B2C4.1000003@example.net>\r\n"
    "Sender: team-list-bounces@lists.example.org\r\n"
    "Errors-To: team-list-bounces@lists.example.org\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:102.0) Gecko/20100101 Thunderbird/102.11.0\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=UTF-8; format=flowed\r\n"
    "Content-Transfer-Encoding: 8bit\r\n",
};

}  // namespace filterbench
