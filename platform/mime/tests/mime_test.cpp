#include "platform/mime/mime.h"

#include <gtest/gtest.h>

namespace {

TEST(EncodedWords, DecodingTable)
{
    struct Case { const char* raw; const char* decoded; };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"=?utf-8?B?0J/RgNC40LLQtdGC?=", "Привет"},
        {"=?UTF-8?Q?caf=C3=A9_au_lait?=", "café au lait"},
        {"=?koi8-r?B?8NLJ18XU?=", "Привет"},
        {"=?windows-1251?Q?=CF=F0=E8=E2=E5=F2?= world", "Привет world"},
        // blanks between adjacent encoded words vanish, other blanks stay
        {"=?utf-8?Q?a?= =?utf-8?Q?b?=", "ab"},
        {"=?utf-8?Q?a?=\r\n =?utf-8?Q?b?= c =?utf-8?Q?d?=", "ab c d"},
        // several charsets in one field
        {"=?koi8-r?B?6s/W?= and =?iso-8859-1?Q?Gr=FC=DFe?=", "Йож and Grüße"},
        // a character split across two words of one charset
        {"=?utf-8?B?0J8=?= =?utf-8?B?0YA=?=", "Пр"},
        // unknown charsets and malformed words are left as they stand
        {"=?x-unknown?Q?abc?= next", "=?x-unknown?Q?abc?= next"},
        {"=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
        {"=?utf-8?Q?no end", "=?utf-8?Q?no end"},
        {"=?utf-8//TRANSLIT?Q?abc?=", "=?utf-8//TRANSLIT?Q?abc?="},
        // language suffix of RFC 2231
        {"=?utf-8*en?Q?hi?=", "hi"},
        // raw 8-bit Windows-1251 outside encoded words
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mime::DecodeEncodedWords(c.raw), c.decoded) << c.raw;
}

TEST(Headers, UnfoldingLookupAndParameters)
{
    const auto headers = mime::Headers::Parse({
        "From 123@x Mon Jan  1 00:00:00 2001", // envelope line: no field
        "Subject: first",
        "\tsecond",
        "content-type: multipart/mixed;",
        " boundary=\"b;1\"; charset=KOI8-R",
        "X-Nettlegard: Filtered",
        "",
        "Body: not a header",
    });
    EXPECT_EQ(headers.Get("SUBJECT"), "first\tsecond");
    EXPECT_EQ(headers.Get("x-nettlegard"), "Filtered");
    EXPECT_EQ(headers.Get("Body"), std::nullopt);
    EXPECT_EQ(headers.Fields().size(), 3u);
    const std::string type = *headers.Get("Content-Type");
    EXPECT_EQ(mime::HeaderParameter(type, "boundary"), "b;1");
    EXPECT_EQ(mime::HeaderParameter(type, "CHARSET"), "KOI8-R");
    EXPECT_EQ(mime::HeaderParameter(type, "name"), "");
}

TEST(Bodies, Base64AndQuotedPrintable)
{
    EXPECT_EQ(mime::DecodeBase64("SGVs\r\nbG8="), "Hello");
    EXPECT_EQ(mime::DecodeBase64("!!SGk"), "Hi");
    for (const std::string& s : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)})
        EXPECT_EQ(mime::DecodeBase64(mime::EncodeBase64(s)), s);
    EXPECT_EQ(mime::EncodeBase64("ab"), "YWI=");
    EXPECT_EQ(mime::DecodeQuotedPrintable("a=3Db=\r\nc =\r\nd"), "a=bc d");
    EXPECT_EQ(mime::DecodeQuotedPrintable("100=%"), "100=%");
    EXPECT_EQ(mime::DecodeQuotedPrintable("x=4"), "x=4");
    EXPECT_EQ(mime::DecodeQuotedPrintable("a_b", true), "a b");
}

TEST(Message, MultipartTreeAndLastTextPart)
{
    const auto message = mime::ParseMessage(mime::SplitLines(
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
        "\r\n"
        "preamble\r\n"
        "--outer\r\n"
        "Content-Type: multipart/alternative; boundary=inner\r\n"
        "\r\n"
        "--inner\r\n"
        "Content-Type: text/plain; charset=koi8-r\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "8NLJ18XU\r\n"
        "--inner\r\n"
        "Content-Type: text/html; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "<b>caf=C3=A9</b>\r\n"
        "--inner--\r\n"
        "--outer\r\n"
        "Content-Type: application/octet-stream; name=\"a.exe\"\r\n"
        "Content-Disposition: attachment; filename=\"a.exe\"\r\n"
        "\r\n"
        "TVqQ\r\n"
        "--outer--\r\n"
        "epilogue\r\n"));
    EXPECT_EQ(message.primaryType, "multipart");
    ASSERT_EQ(message.children.size(), 2u);
    ASSERT_EQ(message.children[0].children.size(), 2u);
    EXPECT_EQ(message.children[0].children[0].TextUtf8(), "Привет");
    EXPECT_EQ(message.children[1].subType, "octet-stream");
    EXPECT_EQ(mime::LastTextBody(message), "<b>café</b>");
}

TEST(Message, DamagedInputStillYieldsWhatWasRead)
{
    // cut in the middle of a part, no closing delimiter
    const auto cut = mime::ParseMessage(mime::SplitLines(
        "Subject: x\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nfirst\r\n--b\r\n\r\nsec"));
    ASSERT_EQ(cut.children.size(), 2u);
    EXPECT_EQ(cut.children[1].body, "sec");
    EXPECT_EQ(cut.headers.Get("Subject"), "x");

    // header only (what Top returns), no body at all
    const auto header = mime::ParseMessage({"From: a@b", "Subject: s"});
    EXPECT_EQ(header.headers.Get("From"), "a@b");
    EXPECT_EQ(mime::LastTextBody(header), "");

    // multipart nested beyond any real message: bounded, no crash
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" + std::to_string(i) + "\r\n";
    const auto nested = mime::ParseMessage(mime::SplitLines(deep));
    EXPECT_EQ(nested.primaryType, "multipart");

    // a missing boundary leaves the body as a single part
    const auto noBoundary = mime::ParseMessage(mime::SplitLines("Content-Type: multipart/mixed\r\n\r\ntext"));
    EXPECT_TRUE(noBoundary.children.empty());
    EXPECT_EQ(noBoundary.body, "text");
}

TEST(Addresses, ExtractionTable)
{
    EXPECT_EQ(mime::ExtractAddress("\"Ivan\" <ivan@example.ru>"), "ivan@example.ru");
    EXPECT_EQ(mime::ExtractAddress("  plain@example.org "), "plain@example.org");
    EXPECT_EQ(mime::ExtractAddress("Broken <x@y"), "x@y");
    EXPECT_EQ(mime::ExtractAddressList("a@b, \"Last, First\" <c@d>,, <e@f>"),
              (std::vector<std::string>{"a@b", "c@d", "e@f"}));
}

TEST(Addresses, DisplayNameTable)
{
    struct Case { const char* from; const char* name; };
    const Case cases[] = {
        {"\"Anna Berg\" <anna@example.org>", "Anna Berg"},
        {"  Anna Berg   <anna@example.org>", "Anna Berg"},
        {"anna@example.org (Anna Berg)", "Anna Berg"},
        {"\"Berg, Anna\" <anna@example.org> (work)", "Berg, Anna"}, // the quoted part first
        {"<anna@example.org> (Anna)", "Anna"},                       // nothing before "<"
        {"\"Anna Berg <anna@example.org>", "Anna Berg <anna@example.org>"}, // unclosed quote
        {"anna@example.org", ""},
        {"<anna@example.org>", ""},
        {"", ""},
        {"(", ""},
        {"\"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mime::ExtractDisplayName(c.from), c.name) << c.from;
}

TEST(Dates, ParsingTable)
{
    struct Case { const char* text; std::optional<std::time_t> utc; };
    const Case cases[] = {
        {"Tue, 1 Jul 2003 10:52:37 +0200", 1057049557},
        {"1 Jul 2003 08:52:37 GMT", 1057049557},
        {"Tue, 01 Jul 03 03:52:37 EST", 1057049557},
        {"Tue, 1 Jul 2003 08:52 +0000 (UTC)", 1057049520},
        {"Thu, 29 Feb 2024 23:59:59 -0100", 1709254799},
        {"not a date", std::nullopt},
        {"32 Jan 2003 10:00:00 +0000", std::nullopt},
        {"1 Foo 2003 10:00:00", std::nullopt},
        {"1 Jan 2003 25:00:00", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mime::ParseDate(c.text), c.utc) << c.text;
}

TEST(Lines, SplittingAndHeaderLineDecoding)
{
    EXPECT_EQ(mime::SplitLines("a\r\nb\nc\rd\r\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(mime::SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(mime::DecodedHeaderLines({"Subject: =?utf-8?B?0JDQkQ==?=", "\t=?utf-8?Q?x?="}),
              (std::vector<std::string>{"Subject: АБ", "\tx"}));
}

} // namespace
