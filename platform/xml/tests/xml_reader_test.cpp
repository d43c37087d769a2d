/*
 * Fixes the reader's observable behaviour: the token sequence for good input, the exact message
 * and exception class for bad input, and the two escaping functions. Good input runs through
 * Tokens, which flattens a whole sequence into one string to compare with a table row; bad input
 * is read until it throws, and the reader must then answer with the end of the document. Separate
 * tests cover long text, reopening and the nesting limit.
 */
#include "platform/xml/xml_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeinfo>

namespace xml {
namespace {

// Renders the whole token sequence, one "kind:name=value" per token, so a
// table row states every token the reader gives.
std::string Tokens(const std::string& xml) {
    std::istringstream in(xml);
    TXmlReader reader;
    reader.Open(in);
    std::string out;
    for (;;) {
        XmlToken token = reader.Read();
        out += std::to_string(static_cast<int>(token));
        if (token == XmlToken::EndOfDocument) break;
        out += ":" + reader.Name() + "=" + reader.Value() + " | ";
    }
    return out;
}

struct TokenCase {
    const char* xml;
    const char* tokens;
};

class XmlReaderTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(XmlReaderTokens, GivesTheTokenSequence) { EXPECT_EQ(Tokens(GetParam().xml), GetParam().tokens); }

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlReaderTokens,
    testing::Values(
        TokenCase{"", "8"},
        TokenCase{" \r\n\t ", "8"},
        // Blanks around the document element are skipped, inside it they are text.
        TokenCase{"\r\n <a> x\r\n</a>\r\n ", "4:a= | 7:= x\r\n | 5:a= | 8"},
        TokenCase{"<a \t>t</a >", "4:a= | 7:=t | 5:a= | 8"},
        TokenCase{"<a/>", "4:a= | 5:a= | 8"},
        TokenCase{"<a x=\"1\" y='2 \"3\"'/>", "4:a= | 6:x=1 | 6:y=2 \"3\" | 5:a= | 8"},
        TokenCase{"<a x = \"1\" ><b/></a>", "4:a= | 6:x=1 | 4:b= | 5:b= | 5:a= | 8"},
        // Unquoted values end at a blank, "/" or ">".
        TokenCase{"<a x=1 y=2/>", "4:a= | 6:x=1 | 6:y=2 | 5:a= | 8"},
        TokenCase{"<a x=1/>", "4:a= | 6:x=1 | 5:a= | 8"},
        TokenCase{"<a x=1>t</a>", "4:a= | 6:x=1 | 7:=t | 5:a= | 8"},
        // Attribute values and text come undecoded.
        TokenCase{"<a x='&lt;'>&lt;&amp;</a>", "4:a= | 6:x=&lt; | 7:=&lt;&amp; | 5:a= | 8"},
        TokenCase{"<?xml version=\"1.0\"?><a/>", "0:xml=version=\"1.0\" | 4:a= | 5:a= | 8"},
        TokenCase{"<?pi?><a/>", "0:pi= | 4:a= | 5:a= | 8"},
        TokenCase{"<?pi a?" "?>", "0:pi=a? | 8"},
        TokenCase{"<!DOCTYPE html><a/>", "1:html= | 4:a= | 5:a= | 8"},
        // The internal subset ends at the balancing ">".
        TokenCase{"<!DOCTYPE r [<!ELEMENT r (#PCDATA)> <!ENTITY e \"x\">]><r/>",
                  "1:r=[<!ELEMENT r (#PCDATA)> <!ENTITY e \"x\">] | 4:r= | 5:r= | 8"},
        TokenCase{"<!-- c - -- --><a/>", "2:= c - --  | 4:a= | 5:a= | 8"},
        TokenCase{"<!-- a --->", "2:= a - | 8"},
        TokenCase{"<!---->", "2:= | 8"},
        TokenCase{"<a><![CDATA[<x> & ] ]]></a>", "4:a= | 3:=<x> & ]  | 5:a= | 8"},
        TokenCase{"<a><![CDATA[x]]  >y</a>", "4:a= | 3:=x | 7:=y | 5:a= | 8"},
        TokenCase{"<d:a xmlns:d=\"DAV:\"></d:a>", "4:d:a= | 6:xmlns:d=DAV: | 5:d:a= | 8"},
        // Input that ends inside an element ends the document without error.
        TokenCase{"<a><b>text", "4:a= | 4:b= | 7:=text | 8"},
        TokenCase{"<a ", "4:a= | 8"},
        // One leading byte-order mark is skipped.
        TokenCase{"\xEF\xBB\xBF<a/>", "4:a= | 5:a= | 8"},
        // Bytes are characters: UTF-8 passes through untouched.
        TokenCase{"<имя>текст</имя>", "4:имя= | 7:=текст | 5:имя= | 8"}));

// A NUL byte in the input is a character, not the end of it.
TEST(XmlReader, NulByteIsAnOrdinaryCharacter) {
    // The explicit length of 10 is needed because a string built from a plain literal would stop
    // at the NUL, after "<a>x".
    EXPECT_EQ(Tokens(std::string("<a>x\0y</a>", 10)), std::string("4:a= | 7:=x") + '\0' + "y | 5:a= | 8");
}

TEST(XmlReader, TextLongerThanTheBuffersArrivesWhole) {
    std::string text(100000, 'x');
    // The marks break the run of x, so blocks that arrive swapped or shifted fail the comparison,
    // not just a wrong length. The three bytes of "<a>" come first, so the marks sit at offsets
    // 4098 and 8194 of the input.
    text[4095] = 'y';
    text[8191] = 'z';
    EXPECT_EQ(Tokens("<a>" + text + "</a>"), "4:a= | 7:=" + text + " | 5:a= | 8");
}

TEST(XmlReader, EndOfDocumentRepeatsAndDepthCountsOpenElements) {
    std::istringstream in("<a><b>");
    TXmlReader reader;
    EXPECT_EQ(reader.Read(), XmlToken::EndOfDocument);  // no input open
    reader.Open(in);
    EXPECT_EQ(reader.Depth(), 0);
    // Each read opens one element and neither is closed: the depth is 2, and the end of the input
    // is still no error.
    reader.Read();
    reader.Read();
    EXPECT_EQ(reader.Depth(), 2);
    EXPECT_EQ(reader.Read(), XmlToken::EndOfDocument);
    EXPECT_EQ(reader.Read(), XmlToken::EndOfDocument);
    EXPECT_EQ(reader.Token(), XmlToken::EndOfDocument);
    reader.Close();
    EXPECT_EQ(reader.Depth(), 0);
    EXPECT_EQ(reader.Read(), XmlToken::EndOfDocument);
}

TEST(XmlReader, OwnedStreamIsReadAndReopenStartsAfresh) {
    TXmlReader reader;
    reader.Open(std::make_unique<std::istringstream>("<a>"));
    EXPECT_EQ(reader.Read(), XmlToken::StartTag);
    // Reopening happens while the first element is still open, so the depth must drop to 0 and the
    // old input must not leak into the next token.
    reader.Open(std::make_unique<std::istringstream>("<b/>"));
    EXPECT_EQ(reader.Depth(), 0);
    EXPECT_EQ(reader.Read(), XmlToken::StartTag);
    EXPECT_EQ(reader.Name(), "b");
    reader.Open(std::unique_ptr<std::istream>());
    EXPECT_EQ(reader.Read(), XmlToken::EndOfDocument);
}

struct ErrorCase {
    const char* xml;
    const char* message;
    bool specific;  // EXmlReader rather than the general class
};

class XmlReaderErrors : public testing::TestWithParam<ErrorCase> {};

// Reads until the error comes; after it the token sequence has ended.
TEST_P(XmlReaderErrors, RaisesTheErrorAndEnds) {
    std::istringstream in(GetParam().xml);
    TXmlReader reader;
    reader.Open(in);
    try {
        // The limit of 100 reads stops a reader that would neither throw nor end; both that case
        // and a normal end fall through to FAIL.
        for (int i = 0; i < 100 && reader.Read() != XmlToken::EndOfDocument; ++i) {
        }
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), std::string("Ошибка в XML-документе: ") + GetParam().message);
        // typeid of a reference gives the thrown object's real class, so EXmlReader is told apart
        // though it is caught as std::runtime_error. The next check rejects other derived classes,
        // which a false specific alone would let through.
        EXPECT_EQ(typeid(e) == typeid(EXmlReader), GetParam().specific) << typeid(e).name();
        EXPECT_TRUE(typeid(e) == typeid(EXmlReader) || typeid(e) == typeid(std::runtime_error));
    }
    EXPECT_EQ(reader.Read(), XmlToken::EndOfDocument);
}

// Small differences pick the error. CDATA that ends in "x]" lacks "]]" and raises EXmlReader; once
// "]]" is read, a missing ">" is a general error. An attribute name cut off by the end of the
// input asks for an attribute, while one followed by ">" asks for "=". Names compare by case, so
// "</A>" does not close "<a>".
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlReaderErrors,
    testing::Values(
        ErrorCase{"<", "неожидаемое завершение текста", false},
        ErrorCase{"<!ELEMENT x>", "неизвестная специальная инструкция", false},
        ErrorCase{"<!-x-->", "неизвестная специальная инструкция", false},
        ErrorCase{"text", "текст вне элемента", false},
        ErrorCase{"<a/>tail", "текст вне элемента", false},
        ErrorCase{"<?>", "не задано имя в обрабатывающей инструкции", true},
        ErrorCase{"<?xml version='1.0'", "ожидается \"?>\"", true},
        ErrorCase{"<?xml ?", "ожидается \"?>\"", true},
        ErrorCase{"<!DOCTYPE>", "не задано имя в типе документа", true},
        ErrorCase{"<!DOCTYPE r [<!ENTITY e 'x'>", "ожидается \">\" для типа документа", true},
        ErrorCase{"<a><!-- never closed -", "ожидается \"-->\"", true},
        ErrorCase{"<a><![CDATA[x]", "ожидается \"]]\"", true},
        ErrorCase{"<a><![CDATA[x]]]></a>", "ожидается \"]]>\"", false},
        ErrorCase{"<a><![CDATA[x]]", "ожидается \"]]>\"", false},
        ErrorCase{"<abc", "ожидается \">\" для открывающего тэга элемента", true},
        ErrorCase{"<>", "не задано имя открывающего тэга элемента", true},
        ErrorCase{"<a/ >", "ожидается \"/>\"", true},
        ErrorCase{"<a></a", "ожидается \">\" для закрывающего тэга элемента", true},
        ErrorCase{"<a></a x>", "ожидается \">\" для закрывающего тэга элемента", true},
        ErrorCase{"<a></>", "не задано имя закрывающего тэга элемента", true},
        ErrorCase{"<a></A>", "несоответствие имени закрывающего тэга имени открывающему", false},
        ErrorCase{"<a><b></a>", "несоответствие имени закрывающего тэга имени открывающему", false},
        ErrorCase{"</a>", "несоответствие имени закрывающего тэга имени открывающему", false},
        ErrorCase{"<a x>", "ожидается \"=\" для атрибута элемента", true},
        ErrorCase{"<a x y='1'>", "ожидается \"=\" для атрибута элемента", true},
        ErrorCase{"<a ='1'>", "не задано имя атрибута элемента", true},
        ErrorCase{"<a x= ", "не задано значение атрибута элемента", true},
        ErrorCase{"<a x='1", "ожидается атрибут элемента", true},
        ErrorCase{"<a x='1' ", "ожидается атрибут элемента", true},
        ErrorCase{"<a x", "ожидается атрибут элемента", true}));

TEST(XmlReader, NestingBeyondTheLimitIsAGeneralError) {
    auto nested = [](std::size_t depth) {
        std::string xml;
        for (std::size_t i = 0; i < depth; ++i) xml += "<e>";
        return xml;
    };
    auto read_all = [](const std::string& xml) {
        std::istringstream in(xml);
        TXmlReader reader;
        reader.Open(in);
        while (reader.Read() != XmlToken::EndOfDocument) {
        }
        // Reaching the end does not reset the depth, so it still counts the unclosed elements.
        return reader.Depth();
    };
    // The limit itself is allowed; one level more throws.
    EXPECT_EQ(read_all(nested(TXmlReader::kMaxDepth)), static_cast<int>(TXmlReader::kMaxDepth));
    try {
        read_all(nested(TXmlReader::kMaxDepth + 1));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(typeid(e), typeid(std::runtime_error));
        // rfind with start 0 can match only at the beginning, so this tests the prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(std::string(e.what()).rfind("XML: ", 0), 0u) << e.what();
    }
}

TEST(XmlEscaping, EscapesAndUnescapesThePredefinedEntitiesOnly) {
    EXPECT_EQ(XmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
    EXPECT_EQ(XmlEscape("&amp;"), "&amp;amp;");
    EXPECT_EQ(XmlUnescape("a&amp;b&lt;c&gt;d&quot;e&apos;f"), "a&b<c>d\"e'f");
    // "&amp;" is decoded last, so an escaped entity comes out literally, once.
    EXPECT_EQ(XmlUnescape("&amp;lt;&amp;amp;"), "&lt;&amp;");
    // Numeric references, unknown names and a bare ampersand pass unchanged.
    EXPECT_EQ(XmlUnescape("&#65;&nbsp;&amp&"), "&#65;&nbsp;&amp&");
    // Holds each byte value from 1 to 255 once; the round trip must give them back, including
    // those that are negative where char is signed.
    const std::string all_bytes = [] {
        std::string s;
        for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
        return s;
    }();
    EXPECT_EQ(XmlUnescape(XmlEscape(all_bytes)), all_bytes);
}

}  // namespace
}  // namespace xml
