#include "platform/xml/xml_tree.h"

#include <stdexcept>

#include "platform/xml/xml_reader.h"

namespace xml {

namespace {

[[noreturn]] void Raise(std::string message) { throw std::runtime_error(std::move(message)); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool HasOnlyBlanks(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 32) return false;
    }
    return true;
}

}  // namespace

// ---- TXmlDNodeList ----

int TXmlDNodeList::IndexOf(const TXmlDNode* node) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].get() == node) return static_cast<int>(i);
    }
    return -1;
}

TXmlDNode* TXmlDNodeList::Find(std::string_view name, int* index) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i]->NodeName() == name) {
            if (index) *index = static_cast<int>(i);
            return nodes_[i].get();
        }
    }
    if (index) *index = -1;
    return nullptr;
}

int TXmlDNodeList::Insert(XmlNodeRef node, int index) {
    if (node->parent_) Raise("XML: Нельзя добавлять узел в два списка");
    if (index == -1) index = Count();
    if (index < 0 || index > Count()) throw std::out_of_range("XML: node list index out of range");
    auto at = nodes_.begin() + index;
    TXmlDNode* next = at == nodes_.end() ? nullptr : at->get();
    TXmlDNode* previous = at == nodes_.begin() ? nullptr : (at - 1)->get();
    node->parent_ = &owner_;
    node->previous_ = previous;
    node->next_ = next;
    if (previous) previous->next_ = node.get();
    if (next) next->previous_ = node.get();
    nodes_.insert(at, std::move(node));
    return index;
}

void TXmlDNodeList::Delete(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("XML: node list index out of range");
    auto at = nodes_.begin() + index;
    TXmlDNode& node = **at;
    if (node.previous_) node.previous_->next_ = node.next_;
    if (node.next_) node.next_->previous_ = node.previous_;
    node.parent_ = node.previous_ = node.next_ = nullptr;
    nodes_.erase(at);
}

void TXmlDNodeList::Clear() {
    while (!nodes_.empty()) Delete(Count() - 1);
}

// ---- TXmlDNode ----

TXmlDNode::TXmlDNode(XmlNodeType type, std::string name) : type_(type), name_(std::move(name)) {
    std::size_t colon = name_.find(':');
    if (colon == std::string::npos) {
        local_name_ = name_;
    } else {
        prefix_ = name_.substr(0, colon);
        local_name_ = name_.substr(colon + 1);
    }
}

std::string_view TXmlDNode::TypeName(XmlNodeType type) {
    switch (type) {
        case XmlNodeType::Element: return "element";
        case XmlNodeType::Attribute: return "attribute";
        case XmlNodeType::Text: return "text";
        case XmlNodeType::CDataSection: return "cdatasection";
        case XmlNodeType::EntityReference: return "entityreference";
        case XmlNodeType::Entity: return "entity";
        case XmlNodeType::ProcessingInstruction: return "processinginstruction";
        case XmlNodeType::Comment: return "comment";
        case XmlNodeType::Document: return "document";
        case XmlNodeType::DocumentType: return "documenttype";
        case XmlNodeType::DocumentFragment: return "documentfragment";
        case XmlNodeType::Notation: return "notation";
    }
    return "";
}

TXmlDNode* TXmlDNode::FirstChild() const { return HasChildNodes() ? children_.Item(0) : nullptr; }

TXmlDNode* TXmlDNode::LastChild() const { return HasChildNodes() ? children_.Item(children_.Count() - 1) : nullptr; }

TXmlDNode* TXmlDNode::ChildByName(std::string_view qualified_name) const { return children_.Find(qualified_name); }

bool TXmlDNode::Accepts(XmlNodeType child) const {
    using T = XmlNodeType;
    switch (type_) {
        case T::Element:
            return child != T::Attribute && child != T::Entity && child != T::Document && child != T::DocumentType &&
                   child != T::Notation;
        case T::Document:
            return child == T::Element || child == T::ProcessingInstruction || child == T::Comment ||
                   child == T::DocumentType;
        case T::EntityReference:
        case T::Entity:
        case T::DocumentType:
            return true;
        default:
            return false;
    }
}

int TXmlDNode::InsertChild(XmlNodeRef node, int index) {
    if (!Accepts(node->NodeType())) {
        if (type_ == XmlNodeType::Element || type_ == XmlNodeType::Document) {
            Raise("XML: узел " + Quoted(NodeTypeName()) + " не может содержать подузел " + Quoted(node->NodeTypeName()));
        }
        Raise("XML: узел " + Quoted(NodeTypeName()) + " не может содержать подузлы");
    }
    // A node placed below itself would hold its own ancestors: a reference
    // cycle that no walk of the tree could leave.
    for (const TXmlDNode* up = this; up; up = up->parent_) {
        if (up == node.get()) Raise("XML: Нельзя вставить узел внутрь самого себя");
    }
    if (TXmlDNode* old_parent = node->parent_) {
        int old_index = old_parent->children_.IndexOf(node.get());
        if (old_index < 0) Raise("XML: Не найден подузел для удаления");
        old_parent->children_.Delete(old_index);
    }
    return children_.Insert(std::move(node), index);
}

std::string TXmlDNode::ChildrenText() const {
    std::string text;
    for (const XmlNodeRef& child : children_) {
        XmlNodeType t = child->NodeType();
        if (t == XmlNodeType::Element || t == XmlNodeType::Text || t == XmlNodeType::CDataSection) {
            text += child->GetText();
        }
    }
    return text;
}

std::string TXmlDNode::ChildrenXml() const {
    std::string xml;
    for (const XmlNodeRef& child : children_) xml += child->GetXml();
    return xml;
}

void TXmlDNode::RefuseValueChange() const {
    Raise("XML: Нельзя изменять значение узла " + Quoted(NodeTypeName()));
}

void TXmlDNode::RefuseTextChange() const { Raise("XML: Нельзя изменять текст узла " + Quoted(NodeTypeName())); }

// ---- node classes ----

TXmlDDocument::TXmlDDocument() : TXmlDNode(XmlNodeType::Document, "#document") {}

XmlNodeRef TXmlDDocument::CloneNode() const { return std::make_shared<TXmlDDocument>(); }

TXmlDNode* TXmlDDocument::DocumentElement() const {
    for (TXmlDNode* node = FirstChild(); node; node = node->NextSibling()) {
        if (node->NodeType() == XmlNodeType::Element) return node;
    }
    return nullptr;
}

void TXmlDDocument::LoadFromStream(std::istream& stream) {
    ClearChildren();
    ClearAttributes();
    TXmlReader reader;
    reader.Open(stream);
    // The elements from the document element down to the one being filled.
    // The reader bounds their number.
    std::vector<TXmlDElement*> open;
    for (XmlToken token = reader.Read(); token != XmlToken::EndOfDocument; token = reader.Read()) {
        TXmlDNode& parent = open.empty() ? static_cast<TXmlDNode&>(*this) : *open.back();
        switch (token) {
            case XmlToken::ProcessingInstruction:
                parent.AppendChild(std::make_shared<TXmlDProcessingInstruction>(reader.Name(), reader.Value()));
                break;
            case XmlToken::DocumentType:
                parent.AppendChild(std::make_shared<TXmlDDocumentType>(reader.Name()));
                break;
            case XmlToken::Comment:
                parent.AppendChild(std::make_shared<TXmlDComment>(reader.Value()));
                break;
            case XmlToken::StartTag: {
                auto element = std::make_shared<TXmlDElement>(reader.Name());
                parent.AppendChild(element);
                open.push_back(element.get());
                break;
            }
            case XmlToken::CDataSection:
                if (open.empty()) Raise("XML: неправильная конструкция в XML-документе");
                parent.AppendChild(std::make_shared<TXmlDCDATASection>(reader.Value()));
                break;
            case XmlToken::Attribute:
                if (open.empty()) Raise("XML: неправильная конструкция в XML-документе");
                open.back()->SetAttribute(reader.Name(), XmlUnescape(reader.Value()));
                break;
            case XmlToken::Text: {
                if (open.empty()) Raise("XML: неправильная конструкция в XML-документе");
                // Indentation between elements carries no content; blanks
                // within one line may, so only the former is dropped.
                const std::string& text = reader.Value();
                if (text.find_first_of("\r\n") == std::string::npos || !HasOnlyBlanks(text)) {
                    parent.AppendChild(std::make_shared<TXmlDText>(XmlUnescape(text)));
                }
                break;
            }
            case XmlToken::EndTag:
                if (open.empty()) Raise("XML: неправильная конструкция в XML-документе");
                if (reader.Name() != open.back()->TagName()) {
                    Raise("XML: Имена открывающего и закрывающего тэгов не совпадают");
                }
                open.pop_back();
                break;
            case XmlToken::EndOfDocument:
                break;
        }
    }
}

TXmlDDocumentType::TXmlDDocumentType(std::string name) : TXmlDNode(XmlNodeType::DocumentType, std::move(name)) {}

std::string TXmlDDocumentType::GetXml() const { return "<!DOCTYPE " + NodeName() + " [" + ChildrenXml() + "]>"; }

XmlNodeRef TXmlDDocumentType::CloneNode() const { return std::make_shared<TXmlDDocumentType>(NodeName()); }

TXmlDElement::TXmlDElement(std::string tag_name) : TXmlDNode(XmlNodeType::Element, std::move(tag_name)) {}

void TXmlDElement::SetText(const std::string& text) {
    ClearChildren();
    AppendChild(std::make_shared<TXmlDText>(text));
}

std::string TXmlDElement::GetXml() const {
    std::string xml = "<" + TagName();
    for (const XmlNodeRef& attribute : Attributes()) xml += " " + attribute->GetXml();
    if (HasChildNodes()) {
        xml += ">" + ChildrenXml() + "</" + TagName() + ">";
    } else {
        xml += "/>";
    }
    return xml;
}

XmlNodeRef TXmlDElement::CloneNode() const { return std::make_shared<TXmlDElement>(TagName()); }

void TXmlDElement::SetAttribute(const std::string& name, const std::string& value) {
    TXmlDNode* attribute = Attributes().Find(name);
    if (!attribute) {
        auto created = std::make_shared<TXmlDAttribute>(name, "");
        attribute = created.get();
        Attributes().Insert(std::move(created));
    }
    attribute->SetNodeValue(value);
}

TXmlDAttribute* TXmlDElement::GetAttributeNode(std::string_view name) const {
    // The map may hold other kinds of node when a caller put them there.
    return dynamic_cast<TXmlDAttribute*>(Attributes().Find(name));
}

TXmlDAttribute::TXmlDAttribute(std::string name, std::string value)
    : TXmlDNode(XmlNodeType::Attribute, std::move(name)), value_(std::move(value)) {}

std::string TXmlDAttribute::GetXml() const { return NodeName() + "=\"" + XmlEscape(value_) + "\""; }

XmlNodeRef TXmlDAttribute::CloneNode() const { return std::make_shared<TXmlDAttribute>(NodeName(), value_); }

TXmlDCharacterData::TXmlDCharacterData(XmlNodeType type, std::string name, std::string data)
    : TXmlDNode(type, std::move(name)), data_(std::move(data)) {}

TXmlDComment::TXmlDComment(std::string data)
    : TXmlDCharacterData(XmlNodeType::Comment, "#comment", std::move(data)) {}

std::string TXmlDComment::GetXml() const { return "<!--" + Data() + "-->"; }

XmlNodeRef TXmlDComment::CloneNode() const { return std::make_shared<TXmlDComment>(Data()); }

TXmlDText::TXmlDText(std::string data) : TXmlDCharacterData(XmlNodeType::Text, "#text", std::move(data)) {}

TXmlDText::TXmlDText(XmlNodeType type, std::string name, std::string data)
    : TXmlDCharacterData(type, std::move(name), std::move(data)) {}

std::string TXmlDText::GetXml() const { return XmlEscape(Data()); }

XmlNodeRef TXmlDText::CloneNode() const { return std::make_shared<TXmlDText>(Data()); }

TXmlDCDATASection::TXmlDCDATASection(std::string data)
    : TXmlDText(XmlNodeType::CDataSection, "#cdata-section", std::move(data)) {}

std::string TXmlDCDATASection::GetXml() const { return "<![CDATA[" + Data() + "]]>"; }

XmlNodeRef TXmlDCDATASection::CloneNode() const { return std::make_shared<TXmlDCDATASection>(Data()); }

TXmlDProcessingInstruction::TXmlDProcessingInstruction(std::string target, std::string data)
    : TXmlDNode(XmlNodeType::ProcessingInstruction, std::move(target)), data_(std::move(data)) {}

std::string TXmlDProcessingInstruction::GetXml() const { return "<?" + Target() + " " + data_ + "?>"; }

XmlNodeRef TXmlDProcessingInstruction::CloneNode() const {
    return std::make_shared<TXmlDProcessingInstruction>(Target(), data_);
}

}  // namespace xml
