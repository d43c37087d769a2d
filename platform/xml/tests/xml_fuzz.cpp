// Fuzz entry point for the XML reader and the document tree. Built as a
// libFuzzer program with clang (target xml_reader_fuzzer) and driven by a
// deterministic mutation test in the normal build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/xml/xml_reader.h"
#include "platform/xml/xml_tree.h"

namespace {

// Malformed input may only end in the documented errors (std::runtime_error
// and EXmlReader); anything else escapes and is reported as a crash.
bool LoadDocument(xml::TXmlDDocument& doc, std::string text) {
    std::istringstream in(std::move(text));
    try {
        doc.LoadFromStream(in);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The lenient reader takes "< !x>" or "< ?x>" as elements named "!x" and
// "?x", whose written form reads back as something else.
bool HasUnwritableName(const xml::TXmlDNode& node) {
    if (node.NodeType() == xml::XmlNodeType::Element && (node.NodeName()[0] == '!' || node.NodeName()[0] == '?')) {
        return true;
    }
    for (const xml::XmlNodeRef& child : node.ChildNodes()) {
        if (HasUnwritableName(*child)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::istringstream in(text);
    xml::TXmlReader reader;
    reader.Open(in);
    try {
        while (reader.Read() != xml::XmlToken::EndOfDocument) {
            if (static_cast<std::size_t>(reader.Depth()) > xml::TXmlReader::kMaxDepth) std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    if (reader.Read() != xml::XmlToken::EndOfDocument) std::abort();

    // A loaded document written out reads back to the same document.
    xml::TXmlDDocument doc;
    if (LoadDocument(doc, text)) {
        const std::string xml = doc.GetXml();
        xml::TXmlDDocument again;
        bool reloaded = LoadDocument(again, xml);
        if (!HasUnwritableName(doc) && (!reloaded || again.GetXml() != xml)) std::abort();
    } else {
        (void)doc.GetXml();
        (void)doc.GetText();
    }
    return 0;
}
