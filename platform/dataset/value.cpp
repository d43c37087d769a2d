/*
 * Reads a stored value in the form a caller asks for, whatever alternative the variant holds, and
 * names the field types. Each conversion tries the alternatives it can use in turn and falls back
 * to 0, false, an empty text or the epoch, so a mismatch is not reported. Callers that must tell
 * null from such a fallback have to ask IsNull first.
 */
#include "platform/dataset/value.h"

#include <charconv>
#include <cstdio>

namespace dataset {

std::int64_t Value::AsInteger() const {
    if (auto* i = std::get_if<std::int64_t>(&data_)) return *i;
    if (auto* b = std::get_if<bool>(&data_)) return *b ? 1 : 0;
    if (auto* s = std::get_if<std::string>(&data_)) {
        std::int64_t result = 0;
        // from_chars accepts no leading blank or plus sign, and the end check refuses trailing
        // characters: "12" gives 12, while "12x", " 12", "+12" and a number beyond 64 bits give 0.
        auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), result);
        if (ec == std::errc() && end == s->data() + s->size()) return result;
    }
    return 0;
}

bool Value::AsBoolean() const {
    if (auto* b = std::get_if<bool>(&data_)) return *b;
    if (auto* i = std::get_if<std::int64_t>(&data_)) return *i != 0;
    if (auto* s = std::get_if<std::string>(&data_)) return *s == "True" || *s == "true" || *s == "1";
    return false;
}

std::string Value::AsText() const {
    if (auto* s = std::get_if<std::string>(&data_)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&data_)) return std::to_string(*i);
    if (auto* b = std::get_if<bool>(&data_)) return *b ? "True" : "False";
    if (auto* t = std::get_if<DateTime>(&data_)) {
        // Rounding down, not towards zero, keeps the time of day positive before 1970: one second
        // before the epoch prints as 1969-12-31 23:59:59.
        auto days = std::chrono::floor<std::chrono::days>(*t);
        std::chrono::year_month_day ymd{days};
        std::chrono::hh_mm_ss hms{*t - days};
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                      unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                      int(hms.seconds().count()));
        return buf;
    }
    return {};
}

DateTime Value::AsDateTime() const {
    if (auto* t = std::get_if<DateTime>(&data_)) return *t;
    return {};
}

std::string_view Value::TextView() const {
    if (auto* s = std::get_if<std::string>(&data_)) return *s;
    return {};
}

std::string_view FieldTypeName(FieldType type) {
    switch (type) {
    case FieldType::AutoInc: return "AutoInc";
    case FieldType::Integer: return "Integer";
    case FieldType::Word: return "Word";
    case FieldType::Boolean: return "Boolean";
    case FieldType::String: return "String";
    case FieldType::Memo: return "Memo";
    case FieldType::DateTime: return "DateTime";
    case FieldType::Blob: return "Blob";
    }
    return "?";
}

} // namespace dataset
