// platform/xml: XML pull reader and document tree. Uses the standard library only.
//
// Small XML toolkit of the engine, upper half: a document tree in the manner
// of the W3C DOM, built from the tokens of TXmlReader. Lists hold their nodes;
// parent and sibling links are plain pointers, so the tree has no cycles and
// a node lives as long as some list or reference holds it.
//
// Errors are std::runtime_error with "XML: ..." texts; reader errors pass
// through unchanged.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xml {

enum class XmlNodeType : std::uint8_t {
    Element = 0,
    Attribute = 1,
    Text = 2,
    CDataSection = 3,
    EntityReference = 4,
    Entity = 5,
    ProcessingInstruction = 6,
    Comment = 7,
    Document = 8,
    DocumentType = 9,
    DocumentFragment = 10,
    Notation = 11,
};

class TXmlDNode;
using XmlNodeRef = std::shared_ptr<TXmlDNode>;

// A list that owns a reference to each node and links the nodes to its owner
// (parent) and to their neighbours. A node can be in one list at a time.
class TXmlDNodeList {
public:
    explicit TXmlDNodeList(TXmlDNode& owner) : owner_(owner) {}
    ~TXmlDNodeList() { Clear(); }
    TXmlDNodeList(const TXmlDNodeList&) = delete;
    TXmlDNodeList& operator=(const TXmlDNodeList&) = delete;

    int Count() const { return static_cast<int>(nodes_.size()); }
    // Index from 0; std::out_of_range outside the list.
    TXmlDNode* Item(int index) const { return nodes_.at(static_cast<std::size_t>(index)).get(); }
    int IndexOf(const TXmlDNode* node) const;
    // The first node whose NodeName equals the name exactly, or nullptr;
    // its index (or -1) goes to *index when given.
    TXmlDNode* Find(std::string_view name, int* index = nullptr) const;
    // Index -1 appends. Returns the index used.
    int Insert(XmlNodeRef node, int index = -1);
    void Delete(int index);
    void Clear();

    auto begin() const { return nodes_.begin(); }
    auto end() const { return nodes_.end(); }

private:
    TXmlDNode& owner_;
    std::vector<XmlNodeRef> nodes_;
};

class TXmlDNamedNodeMap : public TXmlDNodeList {
public:
    using TXmlDNodeList::TXmlDNodeList;
};

class TXmlDNode {
public:
    virtual ~TXmlDNode() = default;
    TXmlDNode(const TXmlDNode&) = delete;
    TXmlDNode& operator=(const TXmlDNode&) = delete;

    XmlNodeType NodeType() const { return type_; }
    const std::string& NodeName() const { return name_; }
    // The part of the name before the first ":", empty when there is none.
    const std::string& Prefix() const { return prefix_; }
    // The part after the first ":", or the whole name.
    const std::string& LocalName() const { return local_name_; }
    std::string_view NodeTypeName() const { return TypeName(type_); }
    static std::string_view TypeName(XmlNodeType type);

    TXmlDNodeList& ChildNodes() { return children_; }
    const TXmlDNodeList& ChildNodes() const { return children_; }
    TXmlDNamedNodeMap& Attributes() { return attributes_; }
    const TXmlDNamedNodeMap& Attributes() const { return attributes_; }
    TXmlDNode* ParentNode() const { return parent_; }
    TXmlDNode* PreviousSibling() const { return previous_; }
    TXmlDNode* NextSibling() const { return next_; }

    virtual std::string GetNodeValue() const = 0;
    virtual void SetNodeValue(const std::string& value) = 0;
    virtual std::string GetText() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual std::string GetXml() const = 0;
    // A copy of the node alone: no children, and attributes only as far as
    // the node's own fields hold them.
    virtual XmlNodeRef CloneNode() const = 0;

    TXmlDNode* FirstChild() const;
    TXmlDNode* LastChild() const;
    bool HasChildNodes() const { return children_.Count() > 0; }
    // The first child whose qualified name equals the name exactly (prefix
    // and case included), or nullptr.
    TXmlDNode* ChildByName(std::string_view qualified_name) const;
    void ClearChildren() { children_.Clear(); }
    void ClearAttributes() { attributes_.Clear(); }

    // Moves the node here from wherever it was, after checking which children
    // this node's type may hold. Index -1 appends. Returns the index used.
    int InsertChild(XmlNodeRef node, int index = -1);
    int AppendChild(XmlNodeRef node) { return InsertChild(std::move(node), -1); }

protected:
    TXmlDNode(XmlNodeType type, std::string name);
    // Concatenated texts of the element, text and CDATA children.
    std::string ChildrenText() const;
    std::string ChildrenXml() const;
    [[noreturn]] void RefuseValueChange() const;
    [[noreturn]] void RefuseTextChange() const;

private:
    friend class TXmlDNodeList;
    bool Accepts(XmlNodeType child) const;

    XmlNodeType type_;
    std::string name_;
    std::string prefix_;
    std::string local_name_;
    TXmlDNodeList children_{*this};
    TXmlDNamedNodeMap attributes_{*this};
    TXmlDNode* parent_ = nullptr;
    TXmlDNode* previous_ = nullptr;
    TXmlDNode* next_ = nullptr;
};

class TXmlDDocument : public TXmlDNode {
public:
    TXmlDDocument();
    std::string GetNodeValue() const override { return {}; }
    void SetNodeValue(const std::string&) override { RefuseValueChange(); }
    std::string GetText() const override { return ChildrenText(); }
    void SetText(const std::string&) override { RefuseTextChange(); }
    std::string GetXml() const override { return ChildrenXml(); }
    XmlNodeRef CloneNode() const override;

    // The first child element, or nullptr.
    TXmlDNode* DocumentElement() const;
    // Replaces the content by the parsed stream. A load that fails keeps the
    // nodes built so far.
    void LoadFromStream(std::istream& stream);
};

class TXmlDDocumentType : public TXmlDNode {
public:
    explicit TXmlDDocumentType(std::string name);
    std::string GetNodeValue() const override { return {}; }
    void SetNodeValue(const std::string&) override { RefuseValueChange(); }
    std::string GetText() const override { return {}; }
    void SetText(const std::string&) override { RefuseTextChange(); }
    std::string GetXml() const override;
    XmlNodeRef CloneNode() const override;

    TXmlDNamedNodeMap& Entities() { return entities_; }
    TXmlDNamedNodeMap& Notations() { return notations_; }

private:
    TXmlDNamedNodeMap entities_{*this};
    TXmlDNamedNodeMap notations_{*this};
};

class TXmlDAttribute;

class TXmlDElement : public TXmlDNode {
public:
    explicit TXmlDElement(std::string tag_name);
    const std::string& TagName() const { return NodeName(); }
    std::string GetNodeValue() const override { return {}; }
    void SetNodeValue(const std::string&) override { RefuseValueChange(); }
    std::string GetText() const override { return ChildrenText(); }
    // Replaces all children by one text node.
    void SetText(const std::string& text) override;
    std::string GetXml() const override;
    XmlNodeRef CloneNode() const override;

    // Sets the value of the attribute of that name, adding it when missing.
    void SetAttribute(const std::string& name, const std::string& value);
    TXmlDAttribute* GetAttributeNode(std::string_view name) const;
};

class TXmlDAttribute : public TXmlDNode {
public:
    TXmlDAttribute(std::string name, std::string value);
    std::string GetNodeValue() const override { return value_; }
    void SetNodeValue(const std::string& value) override { value_ = value; }
    std::string GetText() const override { return value_; }
    void SetText(const std::string& text) override { value_ = text; }
    std::string GetXml() const override;
    XmlNodeRef CloneNode() const override;

private:
    std::string value_;
};

class TXmlDCharacterData : public TXmlDNode {
public:
    const std::string& Data() const { return data_; }
    std::string GetNodeValue() const override { return data_; }
    void SetNodeValue(const std::string& value) override { data_ = value; }
    std::string GetText() const override { return data_; }
    void SetText(const std::string& text) override { data_ = text; }

protected:
    TXmlDCharacterData(XmlNodeType type, std::string name, std::string data);

private:
    std::string data_;
};

class TXmlDComment : public TXmlDCharacterData {
public:
    explicit TXmlDComment(std::string data);
    std::string GetXml() const override;
    XmlNodeRef CloneNode() const override;
};

class TXmlDText : public TXmlDCharacterData {
public:
    explicit TXmlDText(std::string data);
    std::string GetXml() const override;
    XmlNodeRef CloneNode() const override;

protected:
    TXmlDText(XmlNodeType type, std::string name, std::string data);
};

class TXmlDCDATASection : public TXmlDText {
public:
    explicit TXmlDCDATASection(std::string data);
    std::string GetXml() const override;
    XmlNodeRef CloneNode() const override;
};

class TXmlDProcessingInstruction : public TXmlDNode {
public:
    TXmlDProcessingInstruction(std::string target, std::string data);
    const std::string& Target() const { return NodeName(); }
    std::string GetNodeValue() const override { return data_; }
    void SetNodeValue(const std::string& value) override { data_ = value; }
    std::string GetText() const override { return data_; }
    void SetText(const std::string& text) override { data_ = text; }
    std::string GetXml() const override;
    XmlNodeRef CloneNode() const override;

private:
    std::string data_;
};

}  // namespace xml
