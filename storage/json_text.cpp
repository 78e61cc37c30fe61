/*
 * Reads whole files under a size cap, parses JSON with limits on nesting depth and on the summed
 * depth of all values, and can retry a parse with overflowing numbers turned into null. Values are
 * written back either indented or on one line, both escaping scalars through nlohmann's own dump
 * with non-ASCII escaped. is_true gives a JSON value's truthiness.
 */
#include "json_text.h"

#include "posix_io.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace storage {

namespace {

// Scalars and keys go through nlohmann so that both layouts escape alike.
std::string dump_scalar(const Json &value)
{
    // Indent -1 gives compact output; ensure_ascii true matches dump_indented.
    return value.dump(-1, ' ', true);
}

// Writes e.g. {"a": [1, 2]}, with ", " and ": " as separators at every level.
void append_one_line(std::string &out, const Json &value)
{
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (!first)
                out += ", ";
            first = false;
            // The key is wrapped in a Json so it is quoted and escaped like any string value.
            out += dump_scalar(Json(member.key()));
            out += ": ";
            append_one_line(out, member.value());
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json &element : value) {
            if (!first)
                out += ", ";
            first = false;
            append_one_line(out, element);
        }
        out += ']';
    } else {
        out += dump_scalar(value);
    }
}

constexpr std::uintmax_t MEBIBYTE = std::uintmax_t { 1024 } * 1024;

[[noreturn]] void throw_too_large(const std::filesystem::path &path)
{
    throw FileTooLarge(path.string() + " is too large (more than "
        + std::to_string(MAX_FILE_SIZE / MEBIBYTE) + " MiB)");
}

[[noreturn]] void refuse_nesting(const std::string &why)
{
    // Raised as a parse error at byte 0, so it surfaces like malformed text.
    throw Json::parse_error::create(101, 0, why, static_cast<const Json *>(nullptr));
}

// nlohmann's own error for a number beyond a double's range.
constexpr int NUMBER_OVERFLOW = 406;

// A number beyond a double's range, read as the parser reads numbers, but in
// the C locale whatever the program's locale is.
bool overflows(const std::string &token)
{
    // Created once on first use and kept for the program's life.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    char *end = nullptr;
    const double value = ::strtod_l(token.c_str(), &end, c_locale);
    // The whole token must be consumed and the result infinite: "1e999" overflows, "1e5" does not,
    // and "1-2" stops early and is left as it is.
    return end == token.c_str() + token.size() && std::isinf(value);
}

bool is_number_char(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Copies the text with every overflowing number outside strings replaced by
// null. Works on any text: what is not JSON stays not JSON.
std::string overflow_to_null(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (in_string) {
            // An escaped character is copied with its backslash, so \" does not end the string.
            if (c == '\\' && i + 1 < text.size()) {
                out.append(text.substr(i, 2));
                i += 2;
                continue;
            }
            in_string = c != '"';
        } else if (c == '"') {
            in_string = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // The token runs over digits, signs, dots and exponents: in "-1e400," it is "-1e400".
            std::size_t end = i + 1;
            while (end < text.size() && is_number_char(text[end]))
                ++end;
            const std::string token(text.substr(i, end - i));
            out += overflows(token) ? "null" : token;
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

std::string read_text_file(const std::filesystem::path &path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        throw_errno(errno, path);
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
        throw_errno(errno, path);
    // Only a regular file's size is trusted up front; anything else is checked as it is read.
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > MAX_FILE_SIZE)
        throw_too_large(path);
    std::string text;
    std::array<char, std::size_t { 64 } * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR)
                continue;
            throw_errno(errno, path);
        }
        if (got == 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
        // A file that grows while read, or one that is no regular file.
        if (text.size() > MAX_FILE_SIZE)
            throw_too_large(path);
    }
    // A failing close is reported like any other error.
    if (fd.close() != 0)
        throw_errno(errno, path);
    return text;
}

Json parse_json(std::string_view text)
{
    // The parser itself keeps its own stack, but copies, dumps and compares
    // of the value it builds recurse once per level.
    std::uintmax_t total_depth = 0;
    return Json::parse(text, [&total_depth](int depth, Json::parse_event_t event, Json &) {
        using Event = Json::parse_event_t;
        const bool opens = event == Event::object_start || event == Event::array_start;
        if (opens && depth >= MAX_NESTING)
            refuse_nesting("nested deeper than " + std::to_string(MAX_NESTING) + " levels");
        if (opens || event == Event::value) {
            // Summing the depth of every value bounds the total recursion a wide and deep document
            // costs, which MAX_NESTING alone does not.
            total_depth += static_cast<std::uintmax_t>(depth);
            if (total_depth > MAX_TOTAL_DEPTH)
                refuse_nesting("too many deeply nested values");
        }
        return true;
    });
}

Json parse_json_overflow_as_null(std::string_view text)
{
    try {
        return parse_json(text);
    } catch (const Json::out_of_range &error) {
        // Only number overflow gets a second parse; every other error propagates unchanged.
        if (error.id != NUMBER_OVERFLOW)
            throw;
    }
    return parse_json(overflow_to_null(text));
}

std::string dump_indented(const Json &value)
{
    return value.dump(2, ' ', true);
}

std::string dump_one_line(const Json &value)
{
    std::string out;
    append_one_line(out, value);
    return out;
}

// Null and discarded are false; numbers are true when nonzero; strings, arrays, objects and binary
// are true when non-empty.
bool is_true(const Json &value)
{
    using Type = Json::value_t;
    switch (value.type()) {
    case Type::null:
    case Type::discarded:
        return false;
    case Type::boolean:
        return value.get<bool>();
    case Type::number_integer:
        return value.get<std::int64_t>() != 0;
    case Type::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case Type::number_float:
        return value.get<double>() != 0.0;
    case Type::string:
        return !value.get_ref<const std::string &>().empty();
    case Type::array:
    case Type::object:
        return !value.empty();
    case Type::binary:
        return !value.get_binary().empty();
    }
    return true;
}

} // namespace storage
