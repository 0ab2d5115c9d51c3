#include "common/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace tavrik {

namespace {

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0)
                lo = 0xA0; // overlong
            else if (b0 == 0xED)
                hi = 0x9F; // surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0)
                lo = 0x90;
            else if (b0 == 0xF4)
                hi = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (n - i < len)
            return false;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b1 < lo || b1 > hi)
            return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += len;
    }
    return true;
}

template <typename BasicJson>
class Writer {
public:
    Writer(const JsonForm& form, std::string& out)
        : m_form(form)
        , m_out(out)
    {
    }

    void value(const BasicJson& v, int depth)
    {
        if (depth > Json::kMaxDepth)
            throw JsonError("JSON nesting too deep");
        using T = nlohmann::json::value_t;
        switch (v.type()) {
        case T::null:
            m_out += "null";
            return;
        case T::boolean:
            m_out += v.template get<bool>() ? "true" : "false";
            return;
        case T::number_integer:
            integer(v.template get<std::int64_t>());
            return;
        case T::number_unsigned:
            integer(v.template get<std::uint64_t>());
            return;
        case T::number_float:
            number(v.template get<double>());
            return;
        case T::string:
            string(v.template get_ref<const std::string&>());
            return;
        case T::array:
            array(v, depth);
            return;
        case T::object:
            object(v, depth);
            return;
        case T::binary:
            throw JsonError("binary data has no JSON form");
        case T::discarded:
            break;
        }
        throw JsonError("discarded value has no JSON form");
    }

private:
    template <typename Int>
    void integer(Int i)
    {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, i);
        m_out.append(buf, r.ptr);
    }

    void number(double d)
    {
        if (!std::isfinite(d)) {
            m_out += "null";
            return;
        }
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        const std::string_view text(buf, std::size_t(r.ptr - buf));
        m_out += text;
        if (text.find_first_of(".e") == std::string_view::npos)
            m_out += ".0";
    }

    void string(const std::string& s)
    {
        if (!isValidUtf8(s))
            throw JsonError("string is not valid UTF-8");
        static constexpr char kHex[] = "0123456789abcdef";
        m_out.push_back('"');
        std::size_t run = 0; // start of the pending stretch copied verbatim
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            const char* escape = nullptr;
            char unicode[7];
            switch (c) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '\b':
                escape = "\\b";
                break;
            case '\f':
                escape = "\\f";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\t':
                escape = "\\t";
                break;
            case '/':
                if (m_form.escapeSlashes)
                    escape = "\\/";
                break;
            default:
                if (c < 0x20) {
                    unicode[0] = '\\';
                    unicode[1] = 'u';
                    unicode[2] = '0';
                    unicode[3] = '0';
                    unicode[4] = kHex[c >> 4];
                    unicode[5] = kHex[c & 0xF];
                    unicode[6] = '\0';
                    escape = unicode;
                }
                break;
            }
            if (escape) {
                m_out.append(s, run, i - run);
                m_out += escape;
                run = i + 1;
            }
        }
        m_out.append(s, run, std::string::npos);
        m_out.push_back('"');
    }

    void newline(int depth)
    {
        m_out.push_back('\n');
        m_out.append(std::size_t(depth) * 2, ' ');
    }

    void array(const BasicJson& v, int depth)
    {
        if (v.empty()) {
            m_out += "[]";
            return;
        }
        m_out.push_back('[');
        bool first = true;
        for (const auto& element : v) {
            if (!first)
                m_out.push_back(',');
            first = false;
            if (m_form.pretty)
                newline(depth + 1);
            value(element, depth + 1);
        }
        if (m_form.pretty)
            newline(depth);
        m_out.push_back(']');
    }

    void member(const std::string& key, const BasicJson& v, int depth, bool first)
    {
        if (!first)
            m_out.push_back(',');
        if (m_form.pretty)
            newline(depth + 1);
        string(key);
        m_out += m_form.pretty ? ": " : ":";
        value(v, depth + 1);
    }

    void object(const BasicJson& v, int depth)
    {
        if (v.empty()) {
            m_out += "{}";
            return;
        }
        m_out.push_back('{');
        const auto& members = v.template get_ref<const typename BasicJson::object_t&>();
        if (m_form.sortedKeys) {
            std::vector<const typename BasicJson::object_t::value_type*> sorted;
            sorted.reserve(members.size());
            for (const auto& m : members)
                sorted.push_back(&m);
            // std::string compares as unsigned char, i.e. UTF-8 byte order,
            // which equals code point order.
            std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
            bool first = true;
            for (const auto* m : sorted) {
                member(m->first, m->second, depth, first);
                first = false;
            }
        } else {
            bool first = true;
            for (const auto& m : members) {
                member(m.first, m.second, depth, first);
                first = false;
            }
        }
        if (m_form.pretty)
            newline(depth);
        m_out.push_back('}');
    }

    const JsonForm& m_form;
    std::string& m_out;
};

template <typename BasicJson>
std::string writeAny(const BasicJson& value, const JsonForm& form)
{
    std::string out;
    Writer<BasicJson>(form, out).value(value, 0);
    return out;
}

template <typename BasicJson>
std::optional<std::string> tryWriteAny(const BasicJson& value, const JsonForm& form)
{
    try {
        return writeAny(value, form);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// The parser itself has no depth limit and deep input costs recursion when the
// value is later walked, so nesting is measured on the text first.
bool nestingWithin(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

template <typename BasicJson>
std::optional<BasicJson> parseAny(std::string_view text, std::string* error, int maxDepth)
{
    if (!nestingWithin(text, std::min(maxDepth, Json::kMaxDepth))) {
        if (error)
            *error = "JSON nesting too deep";
        return std::nullopt;
    }
    try {
        return BasicJson::parse(text, nullptr, true, false);
    } catch (const nlohmann::json::exception& e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

} // namespace

std::string Json::write(const nlohmann::ordered_json& value, const JsonForm& form)
{
    return writeAny(value, form);
}

std::string Json::write(const nlohmann::json& value, const JsonForm& form)
{
    return writeAny(value, form);
}

std::optional<std::string> Json::tryWrite(const nlohmann::ordered_json& value, const JsonForm& form)
{
    return tryWriteAny(value, form);
}

std::optional<std::string> Json::tryWrite(const nlohmann::json& value, const JsonForm& form)
{
    return tryWriteAny(value, form);
}

std::optional<nlohmann::json> Json::parse(std::string_view text, std::string* error, int maxDepth)
{
    return parseAny<nlohmann::json>(text, error, maxDepth);
}

std::optional<nlohmann::ordered_json> Json::parseOrdered(std::string_view text, std::string* error, int maxDepth)
{
    return parseAny<nlohmann::ordered_json>(text, error, maxDepth);
}

} // namespace tavrik
