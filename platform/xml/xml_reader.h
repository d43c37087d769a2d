// Small XML toolkit of the engine, lower half: text escaping and a pull reader
// that turns a byte stream into tokens. Bytes are characters; no encoding
// declaration is interpreted and entities are left to the caller.
#pragma once

#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xml {

// Replaces & < > " ' by their five predefined entities.
std::string XmlEscape(std::string_view text);
// Decodes only the five predefined entities, "&amp;" last, so "&amp;lt;"
// yields "&lt;". Numeric character references stay as written.
std::string XmlUnescape(std::string_view text);

// Errors of the reader that concern one construct; the reader also raises
// plain std::runtime_error (the general class) for a few situations.
class EXmlReader : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The numbers are the values TXmlReader::Read returns.
enum class XmlToken : int {
    ProcessingInstruction = 0,  // Name: target, Value: text up to "?>"
    DocumentType = 1,           // Name: type name, Value: rest of the declaration
    Comment = 2,                // Value: text between "<!--" and "-->"
    CDataSection = 3,           // Value: text between "<![CDATA[" and "]]>"
    StartTag = 4,               // Name: element name
    EndTag = 5,                 // Name: element name (also for "/>")
    Attribute = 6,              // Name: attribute name, Value: undecoded value
    Text = 7,                   // Value: undecoded text up to the next "<"
    EndOfDocument = 8,
};

class TXmlReader {
public:
    // Elements nested deeper than this raise a general error, so that hostile
    // input cannot exhaust the memory or the stack of whoever builds a tree.
    static constexpr std::size_t kMaxDepth = 512;

    TXmlReader();
    ~TXmlReader();
    TXmlReader(const TXmlReader&) = delete;
    TXmlReader& operator=(const TXmlReader&) = delete;

    // Reads from a stream the caller keeps alive until Close.
    void Open(std::istream& stream);
    // Reads from a stream the reader owns and frees at Close.
    void Open(std::unique_ptr<std::istream> stream);
    void Close();

    // The next token; EndOfDocument once the input is exhausted and from then
    // on. Throws EXmlReader or std::runtime_error on malformed input, after
    // which the token sequence ends.
    XmlToken Read();

    XmlToken Token() const { return token_; }
    const std::string& Name() const { return name_; }
    const std::string& Value() const { return value_; }
    // Number of open elements.
    int Depth() const { return static_cast<int>(open_elements_.size()); }

private:
    class Stream;
    enum class State { Normal, OpenTag };

    void OpenStream(std::unique_ptr<Stream> stream);
    [[noreturn]] void Fail(int error);
    void ReadProcessingInstruction();
    void ReadDocumentType();
    void ReadComment();
    void ReadCDataSection();
    void ReadStartTag();
    void ReadEndTag();
    XmlToken ReadAttribute();
    void ReadText();

    XmlToken token_ = XmlToken::EndOfDocument;
    std::string name_;
    std::string value_;
    bool ended_ = true;
    std::vector<std::string> open_elements_;
    State state_ = State::Normal;
    std::unique_ptr<Stream> stream_;
};

}  // namespace xml
