#include "platform/xml/xml_reader.h"

#include <array>

namespace xml {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

struct Entity {
    char plain;
    std::string_view escaped;
};
constexpr std::array<Entity, 5> kEntities{{
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"},
}};

struct ReaderError {
    bool specific;  // EXmlReader rather than the general class
    const char* message;
};

// Indexed by error number - 1.
constexpr std::array<ReaderError, 20> kReaderErrors{{
    {false, "Ошибка в XML-документе: неожидаемое завершение текста"},
    {false, "Ошибка в XML-документе: неизвестная специальная инструкция"},
    {false, "Ошибка в XML-документе: текст вне элемента"},
    {true, "Ошибка в XML-документе: не задано имя в обрабатывающей инструкции"},
    {true, "Ошибка в XML-документе: ожидается \"?>\""},
    {true, "Ошибка в XML-документе: не задано имя в типе документа"},
    {true, "Ошибка в XML-документе: ожидается \">\" для типа документа"},
    {true, "Ошибка в XML-документе: ожидается \"-->\""},
    {true, "Ошибка в XML-документе: ожидается \"]]\""},
    {false, "Ошибка в XML-документе: ожидается \"]]>\""},
    {true, "Ошибка в XML-документе: ожидается \">\" для открывающего тэга элемента"},
    {true, "Ошибка в XML-документе: не задано имя открывающего тэга элемента"},
    {true, "Ошибка в XML-документе: ожидается \">\" для закрывающего тэга элемента"},
    {true, "Ошибка в XML-документе: не задано имя закрывающего тэга элемента"},
    {false, "Ошибка в XML-документе: несоответствие имени закрывающего тэга имени открывающему"},
    {true, "Ошибка в XML-документе: ожидается \"/>\""},
    {true, "Ошибка в XML-документе: ожидается \"=\" для атрибута элемента"},
    {true, "Ошибка в XML-документе: не задано имя атрибута элемента"},
    {true, "Ошибка в XML-документе: не задано значение атрибута элемента"},
    {true, "Ошибка в XML-документе: ожидается атрибут элемента"},
}};
constexpr int kTooDeep = 21;
constexpr const char* kTooDeepMessage = "XML: слишком глубокая вложенность элементов";

}  // namespace

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const Entity* hit = nullptr;
        for (const Entity& e : kEntities) {
            if (e.plain == c) hit = &e;
        }
        if (hit) {
            out += hit->escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// One left-to-right pass gives the same result as replacing the entities one
// after the other with "&amp;" last: every entity begins at its own "&", and
// no replacement produces an "&".
std::string XmlUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Entity* hit = nullptr;
        if (text[i] == '&') {
            for (const Entity& e : kEntities) {
                if (text.substr(i, e.escaped.size()) == e.escaped) hit = &e;
            }
        }
        if (hit) {
            out += hit->plain;
            i += hit->escaped.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The reader's input: a buffered byte source with a last-in first-out
// push-back buffer for look-ahead.
class TXmlReader::Stream {
public:
    Stream(std::istream& in, std::unique_ptr<std::istream> owned) : owned_(std::move(owned)), in_(in) {}

    bool Eof() { return pushed_.empty() && !Available(); }

    // The next character (0 at the end of input); left in place unless consuming.
    char NextChar(bool consume) {
        if (!pushed_.empty()) {
            char c = pushed_.back();
            if (consume) pushed_.pop_back();
            return c;
        }
        if (!Available()) return 0;
        return consume ? buffer_[pos_++] : buffer_[pos_];
    }

    void PushBack(char c) { pushed_ += c; }
    // The text is read again in its own order.
    void PushBack(std::string_view text) { pushed_.append(text.rbegin(), text.rend()); }

    void SkipBlanks() {
        while (!Eof()) {
            char c = NextChar(true);
            if (!IsBlank(c)) {
                PushBack(c);
                return;
            }
        }
    }

    // True when the input continues with the literal; consumes it only when
    // asked. A mismatch leaves the input as it was.
    bool Match(std::string_view literal, bool consume) {
        for (std::size_t i = 0; i < literal.size(); ++i) {
            if (Eof()) {
                PushBack(literal.substr(0, i));
                return false;
            }
            char c = NextChar(true);
            if (c != literal[i]) {
                PushBack(c);
                PushBack(literal.substr(0, i));
                return false;
            }
        }
        if (!consume) PushBack(literal);
        return true;
    }

private:
    bool Available() {
        if (pos_ < end_) return true;
        if (!in_) return false;
        in_.read(buffer_.data(), buffer_.size());
        pos_ = 0;
        end_ = static_cast<std::size_t>(in_.gcount());
        return end_ > 0;
    }

    std::unique_ptr<std::istream> owned_;
    std::istream& in_;
    std::array<char, 4096> buffer_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::string pushed_;
};

TXmlReader::TXmlReader() = default;

TXmlReader::~TXmlReader() = default;

void TXmlReader::Open(std::istream& stream) { OpenStream(std::make_unique<Stream>(stream, nullptr)); }

void TXmlReader::Open(std::unique_ptr<std::istream> stream) {
    if (!stream) {
        Close();
        return;
    }
    std::istream& in = *stream;
    OpenStream(std::make_unique<Stream>(in, std::move(stream)));
}

void TXmlReader::OpenStream(std::unique_ptr<Stream> stream) {
    Close();
    stream_ = std::move(stream);
    // A byte-order mark is legal before a UTF-8 document; skip one.
    stream_->Match("\xEF\xBB\xBF", true);
    ended_ = stream_->Eof();
}

void TXmlReader::Close() {
    stream_.reset();
    state_ = State::Normal;
    ended_ = true;
    open_elements_.clear();
}

void TXmlReader::Fail(int error) {
    ended_ = true;
    token_ = XmlToken::EndOfDocument;
    if (error == kTooDeep) throw std::runtime_error(kTooDeepMessage);
    const ReaderError& e = kReaderErrors[error - 1];
    if (e.specific) throw EXmlReader(e.message);
    throw std::runtime_error(e.message);
}

XmlToken TXmlReader::Read() {
    name_.clear();
    value_.clear();
    XmlToken token = XmlToken::EndOfDocument;
    if (!ended_ && !stream_->Eof()) {
        if (state_ == State::OpenTag) {
            token = ReadAttribute();
        } else {
            if (open_elements_.empty()) stream_->SkipBlanks();
            if (!stream_->Eof()) {
                char c = stream_->NextChar(true);
                if (c == '<') {
                    if (stream_->Eof()) Fail(1);
                    c = stream_->NextChar(true);
                    if (c == '!') {
                        if (stream_->Match("--", true)) {
                            token = XmlToken::Comment;
                            ReadComment();
                        } else if (stream_->Match("[CDATA[", true)) {
                            token = XmlToken::CDataSection;
                            ReadCDataSection();
                        } else if (stream_->Match("DOCTYPE", true)) {
                            token = XmlToken::DocumentType;
                            ReadDocumentType();
                        } else {
                            Fail(2);
                        }
                    } else if (c == '/') {
                        token = XmlToken::EndTag;
                        ReadEndTag();
                    } else if (c == '?') {
                        token = XmlToken::ProcessingInstruction;
                        ReadProcessingInstruction();
                    } else {
                        stream_->PushBack(c);
                        token = XmlToken::StartTag;
                        ReadStartTag();
                    }
                } else {
                    stream_->PushBack(c);
                    if (open_elements_.empty()) Fail(3);
                    token = XmlToken::Text;
                    ReadText();
                }
            }
        }
    }
    if (token == XmlToken::EndOfDocument) ended_ = true;
    token_ = token;
    return token;
}

void TXmlReader::ReadProcessingInstruction() {
    Stream& in = *stream_;
    in.SkipBlanks();
    while (!in.Eof()) {
        char c = in.NextChar(true);
        if (IsBlank(c)) break;
        if (c == '>' || c == '?') {
            in.PushBack(c);
            break;
        }
        name_ += c;
    }
    if (name_.empty()) Fail(4);
    in.SkipBlanks();
    for (;;) {
        if (in.Eof()) Fail(5);
        char c = in.NextChar(true);
        if (c == '?' && in.Match(">", true)) break;
        value_ += c;
    }
}

void TXmlReader::ReadDocumentType() {
    Stream& in = *stream_;
    in.SkipBlanks();
    while (!in.Eof()) {
        char c = in.NextChar(true);
        if (IsBlank(c)) break;
        if (c == '>') {
            in.PushBack(c);
            break;
        }
        name_ += c;
    }
    if (name_.empty()) Fail(6);
    in.SkipBlanks();
    // An internal subset may hold "<...>" pairs; the declaration ends at the
    // ">" that balances its opening "<".
    int depth = 1;
    for (;;) {
        if (in.Eof()) Fail(7);
        char c = in.NextChar(true);
        if (c == '<') {
            ++depth;
        } else if (c == '>' && --depth == 0) {
            break;
        }
        value_ += c;
    }
}

void TXmlReader::ReadComment() {
    Stream& in = *stream_;
    for (;;) {
        if (in.Eof()) Fail(8);
        char c = in.NextChar(true);
        if (c == '-' && in.Match("->", true)) break;
        value_ += c;
    }
}

void TXmlReader::ReadCDataSection() {
    Stream& in = *stream_;
    for (;;) {
        if (in.Eof()) Fail(9);
        char c = in.NextChar(true);
        if (c == ']' && in.Match("]", true)) break;
        value_ += c;
    }
    in.SkipBlanks();
    if (in.NextChar(true) != '>') Fail(10);
}

void TXmlReader::ReadStartTag() {
    Stream& in = *stream_;
    in.SkipBlanks();
    for (;;) {
        if (in.Eof()) Fail(11);
        char c = in.NextChar(true);
        if (IsBlank(c)) break;
        if (c == '/' || c == '>') {
            in.PushBack(c);
            break;
        }
        name_ += c;
    }
    if (name_.empty()) Fail(12);
    if (open_elements_.size() >= kMaxDepth) Fail(kTooDeep);
    in.SkipBlanks();
    if (!in.Eof() && in.NextChar(false) == '>') {
        in.NextChar(true);
        state_ = State::Normal;
    } else {
        state_ = State::OpenTag;
    }
    open_elements_.push_back(name_);
}

void TXmlReader::ReadEndTag() {
    Stream& in = *stream_;
    in.SkipBlanks();
    for (;;) {
        if (in.Eof()) Fail(13);
        char c = in.NextChar(true);
        if (IsBlank(c)) break;
        if (c == '>') {
            in.PushBack(c);
            break;
        }
        name_ += c;
    }
    if (name_.empty()) Fail(14);
    in.SkipBlanks();
    if (in.Eof() || in.NextChar(true) != '>') Fail(13);
    if (open_elements_.empty() || open_elements_.back() != name_) Fail(15);
    open_elements_.pop_back();
    state_ = State::Normal;
}

XmlToken TXmlReader::ReadAttribute() {
    Stream& in = *stream_;
    in.SkipBlanks();
    if (in.Eof()) Fail(20);
    if (in.NextChar(false) == '/') {
        in.NextChar(true);
        if (in.Eof() || in.NextChar(true) != '>') Fail(16);
        name_ = open_elements_.back();
        open_elements_.pop_back();
        state_ = State::Normal;
        return XmlToken::EndTag;
    }

    for (;;) {
        if (in.Eof()) Fail(20);
        char c = in.NextChar(true);
        if (IsBlank(c)) break;
        if (c == '=' || c == '>') {
            in.PushBack(c);
            break;
        }
        name_ += c;
    }
    in.SkipBlanks();
    if (in.Eof()) Fail(20);
    if (in.NextChar(true) != '=') Fail(17);
    if (name_.empty()) Fail(18);

    in.SkipBlanks();
    if (in.Eof()) Fail(19);
    char quote = in.NextChar(true);
    if (quote == '"' || quote == '\'') {
        for (;;) {
            if (in.Eof()) Fail(20);
            char c = in.NextChar(true);
            if (c == quote) break;
            value_ += c;
        }
    } else {
        in.PushBack(quote);
        while (!in.Eof()) {
            char c = in.NextChar(true);
            if (IsBlank(c)) break;
            if (c == '/' || c == '>') {
                in.PushBack(c);
                break;
            }
            value_ += c;
        }
    }

    in.SkipBlanks();
    if (in.Eof()) Fail(20);
    char c = in.NextChar(true);
    if (c == '>') {
        state_ = State::Normal;
    } else {
        in.PushBack(c);
        state_ = State::OpenTag;
    }
    return XmlToken::Attribute;
}

void TXmlReader::ReadText() {
    Stream& in = *stream_;
    while (!in.Eof()) {
        char c = in.NextChar(true);
        if (c == '<') {
            in.PushBack(c);
            break;
        }
        value_ += c;
    }
}

}  // namespace xml
