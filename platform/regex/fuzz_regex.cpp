// libFuzzer entry for the expression layer. Input: the pattern, a line feed,
// the modifier string, a line feed, then the subject. Any bytes must compile
// or be refused without harm; iteration must end and give ordered,
// non-overlapping matches inside the subject; a quoted subject must match
// itself.
#include "platform/regex/regex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

std::string_view TakeLine(std::string_view& input) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (regex::SetProblemSink([](const regex::Problem&) {}), true);
    (void)quiet;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view pattern = TakeLine(input);
    const std::string_view modifiers = TakeLine(input);
    const std::string_view subject = input;

    const regex::Regex re(pattern, modifiers);
    Require(pattern.empty() ? !re.Usable() && re.Error().empty() : re.Usable() == re.Error().empty());
    std::string joined;
    std::size_t previousEnd = 0;
    std::size_t count = 0;
    for (const regex::Match& m : re.FindAll(subject)) {
        Require(m.Size() == re.GroupCount() + 1);
        Require(m.Position(0) >= previousEnd);
        Require(m.Position(0) + m.Length(0) <= subject.size());
        for (std::size_t g = 1; g < m.Size(); ++g)
            Require(!m.Matched(g) || m.Position(g) + m.Length(g) <= subject.size());
        previousEnd = m.Position(0) + m.Length(0);
        joined += m.Str();
        Require(++count <= subject.size() + 1);
    }
    Require(joined == re.ConcatMatches(subject));
    Require(re.GroupTexts(subject).size() == count);

    const regex::Regex quoted(regex::Quote(subject), "");
    if (quoted.Usable()) { // the subject is valid UTF-8
        const auto self = quoted.Find(subject);
        Require(self && self->Position(0) == 0 && self->Str() == subject);
    }
    return 0;
}
