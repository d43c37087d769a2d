/*
 * Checks how parsed input becomes a node tree, how the tree is written back, which node kinds may
 * hold which, and what happens to the links when nodes move or their owner goes away. Tests that
 * start from text go through Load, whose errors reach the caller; most expected messages are
 * compared through ErrorOf, which turns an exception into its text. Nodes are held by shared
 * references, so some tests build them by hand and keep them past their removal.
 */
#include "platform/xml/xml_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>

#include "platform/xml/xml_reader.h"

namespace xml {
namespace {

void Load(TXmlDDocument& doc, const std::string& xml) {
    std::istringstream in(xml);
    doc.LoadFromStream(in);
}

// Returns "no error" when nothing is thrown, so a missing error shows up as a plain text mismatch;
// exceptions that are not std::runtime_error pass through.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(XmlTree, DocumentElementSkipsInstructionAndComment) {
    TXmlDDocument doc;
    Load(doc, "<?xml version=\"1.0\"?>\r\n<!-- note -->\r\n<D:multistatus xmlns:D=\"DAV:\"/>");
    ASSERT_EQ(doc.ChildNodes().Count(), 3);
    EXPECT_EQ(doc.FirstChild()->NodeType(), XmlNodeType::ProcessingInstruction);
    EXPECT_EQ(doc.FirstChild()->GetNodeValue(), "version=\"1.0\"");
    TXmlDNode* root = doc.DocumentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->NodeName(), "D:multistatus");
    EXPECT_EQ(root->Prefix(), "D");
    EXPECT_EQ(root->LocalName(), "multistatus");
    EXPECT_EQ(root->PreviousSibling()->NodeType(), XmlNodeType::Comment);
    EXPECT_EQ(root->ParentNode(), &doc);

    TXmlDDocument empty;
    Load(empty, "<!-- only a comment -->");
    EXPECT_EQ(empty.DocumentElement(), nullptr);
}

TEST(XmlTree, ChildByNameComparesTheQualifiedNameExactly) {
    TXmlDDocument doc;
    Load(doc, "<r><a:href>1</a:href><d:href>2</d:href><D:HREF>3</D:HREF><D:href>4</D:href><D:href>5</D:href></r>");
    TXmlDNode* root = doc.DocumentElement();
    ASSERT_NE(root->ChildByName("D:href"), nullptr);
    // The five children differ in prefix, in case or only in position: the first exact match, 4,
    // wins over 5.
    EXPECT_EQ(root->ChildByName("D:href")->GetText(), "4");
    EXPECT_EQ(root->ChildByName("href"), nullptr);
    EXPECT_EQ(root->ChildByName("D:hre"), nullptr);
}

TEST(XmlTree, TextIsDecodedOnceAndCDataNotAtAll) {
    TXmlDDocument doc;
    Load(doc, "<r a='&quot;&amp;gt;'>x &amp;lt; y<![CDATA[&amp;]]><!--c--><?p d?><e>z</e></r>");
    TXmlDElement* root = static_cast<TXmlDElement*>(doc.DocumentElement());
    // "&amp;lt;" decodes once to "&lt;", the CDATA part stays "&amp;", the comment and the
    // instruction add nothing, and the nested element adds "z".
    EXPECT_EQ(root->GetText(), "x &lt; y&amp;z");
    EXPECT_EQ(doc.GetText(), "x &lt; y&amp;z");
    ASSERT_NE(root->GetAttributeNode("a"), nullptr);
    EXPECT_EQ(root->GetAttributeNode("a")->GetNodeValue(), "\"&gt;");
}

TEST(XmlTree, BlankTextIsKeptOnOneLineAndDroppedAcrossLines) {
    TXmlDDocument doc;
    Load(doc, "<r><a/> <b/>\r\n  <c/>\n<d/>\t \t<e/></r>");
    const TXmlDNodeList& children = doc.DocumentElement()->ChildNodes();
    std::string names;
    for (int i = 0; i < children.Count(); ++i) names += children.Item(i)->NodeName() + ",";
    // The single blank after the first element and the tabs after the fourth stay on one line and
    // are kept; the gaps after the second and third hold a line break and are dropped. That puts
    // the text nodes at index 1 and 5.
    EXPECT_EQ(names, "a,#text,b,c,d,#text,e,");
    EXPECT_EQ(children.Item(1)->GetText(), " ");
    EXPECT_EQ(children.Item(5)->GetText(), "\t \t");

    Load(doc, "<r>\r\n x \r\n</r>");
    EXPECT_EQ(doc.DocumentElement()->GetText(), "\r\n x \r\n");
}

TEST(XmlTree, RepeatedAttributeKeepsTheLastValueInOneNode) {
    TXmlDDocument doc;
    Load(doc, "<r a='1' b='2' a='3'/>");
    const TXmlDNamedNodeMap& attributes = doc.DocumentElement()->Attributes();
    // The repeated attribute overwrites the value but keeps its first place, at index 0.
    ASSERT_EQ(attributes.Count(), 2);
    EXPECT_EQ(attributes.Item(0)->NodeName(), "a");
    EXPECT_EQ(attributes.Item(0)->GetNodeValue(), "3");
    EXPECT_EQ(attributes.Item(0)->ParentNode(), doc.DocumentElement());
}

TEST(XmlTree, XmlFormOfEveryNodeKind) {
    TXmlDDocument doc;
    Load(doc, "<?p  data?><!--c--><r x='a&quot;&lt;b'><e/><![CDATA[<&>]]>t&amp;&apos;</r>");
    // Writing normalises: one blank after the instruction's name, double quotes around attributes,
    // escapes put back in. CDATA is written raw.
    EXPECT_EQ(doc.GetXml(), "<?p data?><!--c--><r x=\"a&quot;&lt;b\"><e/><![CDATA[<&>]]>t&amp;&apos;</r>");
    TXmlDDocumentType type("html");
    type.AppendChild(std::make_shared<TXmlDComment>("x"));
    EXPECT_EQ(type.GetXml(), "<!DOCTYPE html [<!--x-->]>");
}

TEST(XmlTree, LoadReplacesTheContent) {
    TXmlDDocument doc;
    Load(doc, "<a/>");
    Load(doc, "<b/>");
    EXPECT_EQ(doc.ChildNodes().Count(), 1);
    EXPECT_EQ(doc.DocumentElement()->NodeName(), "b");
}

TEST(XmlTree, LoadErrors) {
    struct Case {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<r><!DOCTYPE x></r>", "XML: узел \"element\" не может содержать подузел \"documenttype\""},
        {"<![CDATA[x]]>", "XML: неправильная конструкция в XML-документе"},
        {"<r><e></r>", "Ошибка в XML-документе: несоответствие имени закрывающего тэга имени открывающему"},
    };
    for (const Case& c : cases) {
        // A fresh document per row, since a failed load leaves its nodes behind.
        TXmlDDocument doc;
        EXPECT_EQ(ErrorOf([&] { Load(doc, c.xml); }), c.message) << c.xml;
    }
    // Reader errors keep their class.
    TXmlDDocument doc;
    EXPECT_THROW(Load(doc, "<r x>"), EXmlReader);
}

TEST(XmlTree, FailedLoadKeepsTheNodesBuiltSoFar) {
    TXmlDDocument doc;
    EXPECT_THROW(Load(doc, "<r><a>1</a><b x='"), EXmlReader);
    // The input breaks off inside an attribute of the last element, which is already in the tree:
    // an element is attached before its attributes are complete.
    ASSERT_NE(doc.DocumentElement(), nullptr);
    EXPECT_EQ(doc.DocumentElement()->GetText(), "1");
    EXPECT_NE(doc.DocumentElement()->ChildByName("b"), nullptr);
}

TEST(XmlTree, DeepestAllowedNestingLoadsAndUnloads) {
    std::string xml;
    for (std::size_t i = 0; i < TXmlReader::kMaxDepth; ++i) xml += "<e>";
    // No closing tags are needed, as input that ends inside elements is accepted; the text must be
    // found through all kMaxDepth levels.
    xml += "leaf";
    auto doc = std::make_unique<TXmlDDocument>();
    Load(*doc, xml);
    EXPECT_EQ(doc->GetText(), "leaf");
    // Releases the whole chain, so the limit must also be a depth that destruction can take.
    doc.reset();
    auto deeper = std::make_unique<TXmlDDocument>();
    EXPECT_THROW(Load(*deeper, "<e>" + xml), std::runtime_error);
}

TEST(XmlTree, TypeRulesRefuseChildrenWithTheirMessages) {
    TXmlDDocument doc;
    auto element = std::make_shared<TXmlDElement>("e");
    auto text = std::make_shared<TXmlDText>("t");
    EXPECT_EQ(ErrorOf([&] { doc.AppendChild(text); }), "XML: узел \"document\" не может содержать подузел \"text\"");
    EXPECT_EQ(ErrorOf([&] { element->AppendChild(std::make_shared<TXmlDAttribute>("a", "1")); }),
              "XML: узел \"element\" не может содержать подузел \"attribute\"");
    EXPECT_EQ(ErrorOf([&] { element->AppendChild(std::make_shared<TXmlDDocument>()); }),
              "XML: узел \"element\" не может содержать подузел \"document\"");
    // Text and comment take no children at all, so their message names no child kind.
    EXPECT_EQ(ErrorOf([&] { text->AppendChild(element); }), "XML: узел \"text\" не может содержать подузлы");
    EXPECT_EQ(ErrorOf([&] { TXmlDComment("c").AppendChild(element); }),
              "XML: узел \"comment\" не может содержать подузлы");
    EXPECT_EQ(ErrorOf([&] { element->SetNodeValue("v"); }), "XML: Нельзя изменять значение узла \"element\"");
    EXPECT_EQ(ErrorOf([&] { doc.SetNodeValue("v"); }), "XML: Нельзя изменять значение узла \"document\"");
    EXPECT_EQ(ErrorOf([&] { doc.SetText("v"); }), "XML: Нельзя изменять текст узла \"document\"");
    EXPECT_EQ(ErrorOf([&] { TXmlDDocumentType("d").SetText("v"); }), "XML: Нельзя изменять текст узла \"documenttype\"");
    // Accepted kinds go in.
    doc.AppendChild(std::make_shared<TXmlDDocumentType>("d"));
    doc.AppendChild(std::make_shared<TXmlDProcessingInstruction>("p", ""));
    doc.AppendChild(element);
    element->AppendChild(text);
    // Only the three accepted nodes are there, and the text refused by the document could still go
    // into the element: a refusal changes neither side.
    EXPECT_EQ(doc.ChildNodes().Count(), 3);
    EXPECT_EQ(doc.GetXml(), "<!DOCTYPE d []><?p ?><e>t</e>");
}

TEST(XmlTree, InsertingMovesTheNodeAndKeepsTheLinks) {
    TXmlDElement a("a"), b("b");
    auto x = std::make_shared<TXmlDElement>("x");
    auto y = std::make_shared<TXmlDElement>("y");
    auto z = std::make_shared<TXmlDElement>("z");
    a.AppendChild(x);
    a.AppendChild(z);
    EXPECT_EQ(a.InsertChild(y, 1), 1);
    EXPECT_EQ(a.GetXml(), "<a><x/><y/><z/></a>");
    EXPECT_EQ(x->NextSibling(), y.get());
    EXPECT_EQ(z->PreviousSibling(), y.get());
    EXPECT_EQ(a.FirstChild(), x.get());
    EXPECT_EQ(a.LastChild(), z.get());

    // Appending takes the node out of its old parent first, so its two former neighbours must link
    // to each other again.
    b.AppendChild(y);  // leaves a
    EXPECT_EQ(a.GetXml(), "<a><x/><z/></a>");
    EXPECT_EQ(x->NextSibling(), z.get());
    EXPECT_EQ(z->PreviousSibling(), x.get());
    EXPECT_EQ(y->ParentNode(), &b);
    EXPECT_EQ(y->PreviousSibling(), nullptr);
    EXPECT_EQ(y->NextSibling(), nullptr);

    // The node goes from index 1 to 0; it leaves its old place first, so it is not listed twice.
    a.InsertChild(z, 0);  // moves within the same parent
    EXPECT_EQ(a.GetXml(), "<a><z/><x/></a>");

    // The plain list refuses a node that is already in a list.
    EXPECT_EQ(ErrorOf([&] { a.ChildNodes().Insert(y); }), "XML: Нельзя добавлять узел в два списка");
    // A node in an attribute map is not a child of its parent.
    auto attribute_holder = std::make_shared<TXmlDElement>("h");
    auto stray = std::make_shared<TXmlDText>("s");
    // The insert sets the holder as parent, so the AppendChild below first tries to remove the
    // node from the holder's children, where it is not found.
    attribute_holder->Attributes().Insert(stray);
    EXPECT_EQ(attribute_holder->GetAttributeNode("#text"), nullptr);
    EXPECT_EQ(ErrorOf([&] { a.AppendChild(stray); }), "XML: Не найден подузел для удаления");
    // A node cannot go below itself.
    EXPECT_EQ(ErrorOf([&] { x->AppendChild(x); }), "XML: Нельзя вставить узел внутрь самого себя");
    auto inner = std::make_shared<TXmlDElement>("inner");
    x->AppendChild(inner);
    EXPECT_EQ(ErrorOf([&] { inner->AppendChild(x); }), "XML: Нельзя вставить узел внутрь самого себя");

    // Index 0 is the node moved to the front above. The local reference keeps it alive, with its
    // parent link cleared.
    a.ChildNodes().Delete(0);
    EXPECT_EQ(z->ParentNode(), nullptr);
    EXPECT_EQ(x->PreviousSibling(), nullptr);
    // Starts at a value Find does not give here, so both results, 0 and -1, prove that it writes
    // the index.
    int index = 7;
    EXPECT_EQ(a.ChildNodes().Find("x", &index), x.get());
    EXPECT_EQ(index, 0);
    EXPECT_EQ(a.ChildNodes().Find("z", &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(a.ChildNodes().IndexOf(z.get()), -1);
}

TEST(XmlTree, NodesHeldElsewhereOutliveTheirDocument) {
    XmlNodeRef kept;
    {
        TXmlDDocument doc;
        Load(doc, "<r><kept>v</kept><other/></r>");
        // This second reference keeps the node alive when the document goes at the end of the
        // block. Its links must then be null instead of pointing at freed nodes, while its own
        // text stays.
        kept = doc.DocumentElement()->ChildNodes().begin()[0];
    }
    EXPECT_EQ(kept->ParentNode(), nullptr);
    EXPECT_EQ(kept->NextSibling(), nullptr);
    EXPECT_EQ(kept->GetText(), "v");
}

TEST(XmlTree, SetTextCloneAndValues) {
    TXmlDDocument doc;
    Load(doc, "<r a='1'><b/>x</r>");
    auto* root = static_cast<TXmlDElement*>(doc.DocumentElement());
    root->SetText("<new>");
    // The old element and text are both replaced by one text node; attributes stay.
    EXPECT_EQ(root->ChildNodes().Count(), 1);
    EXPECT_EQ(root->GetXml(), "<r a=\"1\">&lt;new&gt;</r>");
    root->SetAttribute("a", "2");
    EXPECT_EQ(root->GetAttributeNode("a")->GetText(), "2");
    EXPECT_EQ(root->GetAttributeNode("missing"), nullptr);

    XmlNodeRef clone = root->CloneNode();
    // A clone is shallow: the name is copied, but not the attributes, children or parent. Nodes
    // whose content is their value, such as CDATA, keep it.
    EXPECT_EQ(clone->GetXml(), "<r/>");
    EXPECT_EQ(clone->ParentNode(), nullptr);
    EXPECT_EQ(TXmlDCDATASection("d").CloneNode()->GetXml(), "<![CDATA[d]]>");
    EXPECT_EQ(TXmlDProcessingInstruction("t", "d").CloneNode()->NodeName(), "t");
    EXPECT_EQ(doc.CloneNode()->HasChildNodes(), false);

    TXmlDText text("t");
    text.SetNodeValue("u");
    EXPECT_EQ(text.GetText(), "u");
    EXPECT_EQ(text.NodeName(), "#text");
    EXPECT_EQ(TXmlDCDATASection("d").NodeName(), "#cdata-section");
    EXPECT_EQ(TXmlDCDATASection("d").NodeType(), XmlNodeType::CDataSection);
    EXPECT_EQ(TXmlDComment("c").NodeName(), "#comment");
}

}  // namespace
}  // namespace xml
