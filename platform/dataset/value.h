// Field values and field definitions of the in-memory tables.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace dataset {

using DateTime = std::chrono::sys_seconds;

// One field value: null, an integer, a truth value, a text (UTF-8, also used
// for blobs) or a point in time. Null is distinct from the empty text.
class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : data_(v) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Value(T v) : data_(static_cast<std::int64_t>(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(DateTime v) : data_(v) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(data_); }
    bool IsInteger() const { return std::holds_alternative<std::int64_t>(data_); }
    bool IsBoolean() const { return std::holds_alternative<bool>(data_); }
    bool IsText() const { return std::holds_alternative<std::string>(data_); }
    bool IsDateTime() const { return std::holds_alternative<DateTime>(data_); }

    // Conversions in the manner of a data-aware field: null gives 0, false or
    // the empty text; a text that is not a whole decimal number gives 0.
    std::int64_t AsInteger() const;
    bool AsBoolean() const;
    std::string AsText() const;  // integers in decimal, "True"/"False", "YYYY-MM-DD HH:MM:SS"
    DateTime AsDateTime() const;

    // The text itself without a copy; empty for a value that is not a text.
    std::string_view TextView() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, std::int64_t, bool, std::string, DateTime> data_;
};

// AutoInc, Integer, Word, Boolean, String and Memo can be stored in a record
// file; DateTime and Blob exist for tables that live in memory only. A memo is
// a text of any length (its width is only a hint for editors).
enum class FieldType { AutoInc, Integer, Word, Boolean, String, Memo, DateTime, Blob };

std::string_view FieldTypeName(FieldType type);

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Integer;
    int width = 0;           // String: the most characters a value may hold; Memo: a hint for editors
    bool required = false;   // a post fails while the value is null (or an empty text)
    bool read_only = false;  // an update may not change the value
    Value default_value;     // given to every new record

    static FieldDef Of(std::string name, FieldType type, int width = 0) {
        FieldDef f;
        f.name = std::move(name);
        f.type = type;
        f.width = width;
        return f;
    }
    static FieldDef AutoInc(std::string name) { return Of(std::move(name), FieldType::AutoInc); }
    static FieldDef Integer(std::string name) { return Of(std::move(name), FieldType::Integer); }
    static FieldDef Word(std::string name) { return Of(std::move(name), FieldType::Word); }
    static FieldDef Boolean(std::string name) { return Of(std::move(name), FieldType::Boolean); }
    static FieldDef String(std::string name, int width) { return Of(std::move(name), FieldType::String, width); }
    static FieldDef Memo(std::string name, int width = 0) { return Of(std::move(name), FieldType::Memo, width); }
    static FieldDef DateTime(std::string name) { return Of(std::move(name), FieldType::DateTime); }
    static FieldDef Blob(std::string name) { return Of(std::move(name), FieldType::Blob); }

    FieldDef Required() const { auto f = *this; f.required = true; return f; }
    FieldDef ReadOnly() const { auto f = *this; f.read_only = true; return f; }
    FieldDef Default(Value v) const { auto f = *this; f.default_value = std::move(v); return f; }
};

} // namespace dataset
